// Window placement of the console's forms: state, size and position under the current user's
// settings of "Tavrix/Corvane", in a group named after the form. Nothing else of the console
// is stored there.
#pragma once

#include <QString>

class QWidget;

namespace corvane::console {

inline constexpr char SettingsOrganization[] = "Tavrix";
inline constexpr char SettingsApplication[] = "Corvane";

// "TRUE", "YES", "Y" and "FALSE", "NO", "N" in any letter case; Default for anything else.
bool StoredBoolean(const QString& Text, bool Default);

class TFormStorage {
public:
  explicit TFormStorage(QString FormName) : FFormName(std::move(FormName)) {}

  // Applies the stored placement; a form without one keeps its own.
  void Restore(QWidget& Form) const;
  void Store(const QWidget& Form) const;

private:
  QString FFormName;
};

}  // namespace corvane::console
