// The console's data module: the in-memory tables behind its grids, the fixed lists that the
// grids look up (the script events, the tarpit types), and the rules every table applies when a
// row is added, edited, posted or deleted. The tables are filled from the configuration database
// object's row lists and read back into them on save.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "console/MemTable.h"
#include "core/CVDBObject.h"

namespace corvane::console {

class TLocDM : public QObject {
  Q_OBJECT
public:
  // SetMod marks the configuration modified (the main window's rule decides whether it counts).
  explicit TLocDM(std::function<void()> SetMod, QObject* Parent = nullptr);
  ~TLocDM() override;

  // Event lookups: EvtID the display number, EvtName the display name.
  std::unique_ptr<TMemTable> dxEvents;
  // Server-wide handlers (account "{0}"); Event holds the display number.
  std::unique_ptr<TMemTable> dxEvtHandlers;
  // Handlers of the account the user dialog edits.
  std::unique_ptr<TMemTable> dxUserEvtH;
  std::unique_ptr<TMemTable> dxTarpit;
  std::unique_ptr<TMemTable> dxTarpitTypes;
  std::unique_ptr<TMemTable> dxUsers;
  std::unique_ptr<TMemTable> dxPKI;
  std::unique_ptr<TMemTable> dxFolders;

  // Replaces the rows of a handler table (dxEvtHandlers or dxUserEvtH) with the database's.
  static void LoadHandlers(TMemTable& Table, const std::vector<core::THandlerListRow>& Rows);
  static std::vector<core::THandlerListRow> HandlerRows(const TMemTable& Table);
  void LoadUsers(const std::vector<core::TUserListRow>& Rows);
  // Replaces the tarpit rows; the configuration's modified state stays as it was.
  void LoadTarpit(const std::vector<core::TTarpitRow>& Rows);
  std::vector<core::TTarpitRow> TarpitRows() const;

  // The display number of an event that the lists offer.
  static bool IsOfferedEvent(const QVariant& EvtID);

private:
  void CreateHandlerRules(TMemTable& Table, bool MarksModified);
  void CreateTarpitRules();
  void CreateAccountRules();

  std::function<void()> FSetMod;
  // While a table is filled, its rules do not mark the configuration modified.
  bool FLoading = false;
};

// The field names, as grids and dialogs address them.
namespace fields {
inline const QString EvtID = QStringLiteral("EvtID");
inline const QString EvtName = QStringLiteral("EvtName");
inline const QString ScriptFile = QStringLiteral("ScriptFile");
inline const QString Event = QStringLiteral("Event");
inline const QString Priority = QStringLiteral("Priority");
inline const QString ID = QStringLiteral("ID");
inline const QString CIPADDR = QStringLiteral("CIPADDR");
inline const QString DTSTAMP = QStringLiteral("DTSTAMP");
inline const QString ITYPE = QStringLiteral("ITYPE");
inline const QString VCTYPE = QStringLiteral("VCTYPE");
inline const QString UserID = QStringLiteral("UserID");
inline const QString UserImg = QStringLiteral("UserImg");
inline const QString Username = QStringLiteral("Username");
inline const QString Description = QStringLiteral("Description");
inline const QString AllowSSH = QStringLiteral("AllowSSH");
inline const QString AllowSFTP = QStringLiteral("AllowSFTP");
inline const QString AllowFwd = QStringLiteral("AllowFwd");
inline const QString AllowWDAV = QStringLiteral("AllowWDAV");
inline const QString KeyID = QStringLiteral("KeyID");
inline const QString KeyName = QStringLiteral("KeyName");
inline const QString KeyBits = QStringLiteral("KeyBits");
inline const QString KeySHA = QStringLiteral("KeySHA");
inline const QString ActualKey = QStringLiteral("ActualKey");
inline const QString FolderID = QStringLiteral("FolderID");
inline const QString VirtualDir = QStringLiteral("VirtualDir");
inline const QString ActualDir = QStringLiteral("ActualDir");
inline const QString bVisible = QStringLiteral("bVisible");
// The nine rights of a folder row, in the order of TPermissions.
inline const QString FolderRights[] = {
    QStringLiteral("bCanGetFile"), QStringLiteral("bCanPutFile"), QStringLiteral("bCanDelFile"),
    QStringLiteral("bCanModFile"), QStringLiteral("bCanRenFile"), QStringLiteral("bCanListDir"),
    QStringLiteral("bCanMakeDir"), QStringLiteral("bCanDelDir"),  QStringLiteral("bCanRenDir"),
};
}  // namespace fields

// User images of dxUsers.UserImg.
inline constexpr int UserImgDisabled = 0;
inline constexpr int UserImgUser = 1;
inline constexpr int UserImgAdmin = 2;

inline const QString NewKeyName = QStringLiteral("New Key");
inline constexpr int NewHandlerPriority = 10;

}  // namespace corvane::console
