/*
 * Holds the captions of the check lists and converts between a list's ticks and a text of item
 * positions. An item's position is its stored value, so inserting or reordering captions changes
 * the meaning of stored texts and of the presets. FillCheckList has to run before
 * SetCheckListFromText, which can tick only items that exist; CheckListToText reads the ticks
 * back.
 */
#include "console/CheckLists.h"

#include <QListWidget>

#include <set>

namespace corvane::console {

// Here the position equals the number in the caption, so a preset's "3,4,5,6" ticks SFTPv3 to
// SFTPv6.
const QStringList SFTPVersionItems{QStringLiteral("SFTPv0"), QStringLiteral("SFTPv1"), QStringLiteral("SFTPv2"),
                                   QStringLiteral("SFTPv3"), QStringLiteral("SFTPv4"), QStringLiteral("SFTPv5"),
                                   QStringLiteral("SFTPv6")};

const QStringList AuthMethodItems{QStringLiteral("Password-based"), QStringLiteral("Public Key"),
                                  QStringLiteral("Keyboard-interactive")};

// Every MAC the engine has, by its index; the last two are its only SHA-2 MACs.
const QStringList MACItems{QStringLiteral("SHA-1"),      QStringLiteral("SHA-1-96"),        QStringLiteral("MD5"),
                           QStringLiteral("MD5-96"),     QStringLiteral("NONE"),            QStringLiteral("RIPE MD-160"),
                           QStringLiteral("RIPE MD"),    QStringLiteral("RIPE MD-OPENSSH"), QStringLiteral("SHA-256"),
                           QStringLiteral("SHA-256-96"), QStringLiteral("UMAC-32"),         QStringLiteral("UMAC-64"),
                           QStringLiteral("UMAC-96"),    QStringLiteral("UMAC-128"),        QStringLiteral("SHA2-256"),
                           QStringLiteral("SHA2-512")};

// Positions count from 0 across the rows: AES-256 is 5, NONE is 14, DES is 15 and ARCFOUR-256 is
// 30.
const QStringList CryptoItems{
    QStringLiteral("3DES"),              QStringLiteral("BLOWFISH"),          QStringLiteral("TWOFISH-256"),
    QStringLiteral("TWOFISH-192"),       QStringLiteral("TWOFISH-128"),       QStringLiteral("AES-256"),
    QStringLiteral("AES-192"),           QStringLiteral("AES-128"),           QStringLiteral("SERPENT-256"),
    QStringLiteral("SERPENT-192"),       QStringLiteral("SERPENT-128"),       QStringLiteral("ARCFOUR"),
    QStringLiteral("IDEA"),              QStringLiteral("CAST-128"),          QStringLiteral("NONE"),
    QStringLiteral("DES"),               QStringLiteral("AES-128 (CTR)"),     QStringLiteral("AES-192 (CTR)"),
    QStringLiteral("AES-256 (CTR)"),     QStringLiteral("3DES (CTR)"),        QStringLiteral("BLOWFISH (CTR)"),
    QStringLiteral("TWOFISH-128 (CTR)"), QStringLiteral("TWOFISH-192 (CTR)"), QStringLiteral("TWOFISH-256 (CTR)"),
    QStringLiteral("SERPENT-128 (CTR)"), QStringLiteral("SERPENT-192 (CTR)"), QStringLiteral("SERPENT-256 (CTR)"),
    QStringLiteral("IDEA (CTR)"),        QStringLiteral("CAST-128 (CTR)"),    QStringLiteral("ARCFOUR-128"),
    QStringLiteral("ARCFOUR-256")};

namespace {

// Leaves out 4, the position of NONE in MACItems. An item added to the list stays out of the
// presets until its index is added here.
constexpr char AllMACsButNone[] = "0,1,2,3,5,6,7,8,9,10,11,12,13,14,15";
// Leaves out 14, the position of NONE in CryptoItems.
constexpr char AllCiphersButNone[] = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30";

}  // namespace

// The second preset leaves out the MACs 1, 2, 3, 4 and 9 (SHA-1-96, MD5, MD5-96, NONE, SHA-256-96)
// and the ciphers 0, 14, 15 and 19 (3DES, NONE, DES, 3DES in CTR mode).
const TProtocolPreset ProtocolPresets[3] = {
    {"--- restore factory default values", "0,1,2,3,4,5,6", "0,1,2", AllMACsButNone, AllCiphersButNone, 0, 0},
    {"--- run a PCI/HIPAA compliant server", "3,4,5,6", "0,1,2", "0,5,6,7,8,10,11,12,13,14,15",
     "1,2,3,4,5,6,7,8,9,10,11,12,13,16,17,18,20,21,22,23,24,25,26,27,28,29,30", 0, 0},
    {"--- optimize Corvane as a backup destination for Cisco UC", "3", "0,1", AllMACsButNone, AllCiphersButNone, 2,
     5},
};

void FillCheckList(QListWidget& List, const QStringList& Items) {
  List.clear();
  for (const QString& Caption : Items) {
    // Constructing the item with the list as its parent appends it and makes the list its owner.
    auto* Item = new QListWidgetItem(Caption, &List);
    // Replaces the default flags, so that rows can be ticked but not selected or dragged.
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
}

void SetCheckListFromText(QListWidget& List, const QString& Text) {
  std::set<QString> Entries;
  // Entries are compared as text: "03" does not tick item 3, and numbers past the end of the list
  // have no effect. An empty text yields one empty entry, which matches no index and so unticks
  // everything.
  for (const QString& Entry : Text.split(QLatin1Char(','))) Entries.insert(Entry.trimmed());
  for (int Index = 0; Index < List.count(); ++Index) {
    List.item(Index)->setCheckState(Entries.contains(QString::number(Index)) ? Qt::Checked : Qt::Unchecked);
  }
}

// Walks the items in order, so the result is normalized: "3,0,0,99" set on a list of seven items
// comes back as "0,3".
QString CheckListToText(const QListWidget& List) {
  QStringList Ticked;
  for (int Index = 0; Index < List.count(); ++Index) {
    if (List.item(Index)->checkState() == Qt::Checked) Ticked.append(QString::number(Index));
  }
  return Ticked.join(QLatin1Char(','));
}

}  // namespace corvane::console
