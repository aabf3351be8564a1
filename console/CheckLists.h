// The check lists of the Advanced settings page: their items, the index-list text they are
// stored as ("0,1,3": the ticked items' zero-based indices, ascending, no trailing comma; empty
// when none is ticked) and the presets that set all four at once.
#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

namespace corvane::console {

extern const QStringList SFTPVersionItems;
extern const QStringList AuthMethodItems;
extern const QStringList MACItems;
extern const QStringList CryptoItems;

// Makes List hold Items, each with an unticked check box.
void FillCheckList(QListWidget& List, const QStringList& Items);
// Ticks item i exactly when the decimal text of i is one of Text's comma-separated entries
// (blanks around an entry do not count).
void SetCheckListFromText(QListWidget& List, const QString& Text);
QString CheckListToText(const QListWidget& List);

// The presets of the protocol tweaks, in the order of their drop-down items (after the prompt).
struct TProtocolPreset {
  const char* Caption;
  const char* SFTPVersions;
  const char* AuthMethods;
  const char* MACs;
  const char* Ciphers;
  // The concurrent-client and per-client connection counts are raised to at least these.
  int MinMaxConn;
  int MinMaxSubConn;
};

inline constexpr char QuickConfigurePrompt[] = "Quickly configure protocol tweaks to:";
extern const TProtocolPreset ProtocolPresets[3];

}  // namespace corvane::console
