/*
 * Keeps a window's normal placement and its maximized state in the application settings, under
 * keys that begin with the form's name. Store and Restore spell the placement keys separately, so
 * a renamed key has to change in both. Restore accepts the four placement numbers only together,
 * but reads the maximized flag independently of them.
 */
#include "console/FormStorage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace corvane::console {

namespace {

constexpr char MaximizedKey[] = "Maximized";

QString Key(const QString& FormName, const char* Name) { return FormName + QLatin1Char('/') + QLatin1String(Name); }

}  // namespace

// Ignores case and surrounding blanks, so " yes " is true; other texts, such as "1" or an empty
// one, give Default.
bool StoredBoolean(const QString& Text, bool Default) {
  const QString Word = Text.trimmed().toUpper();
  if (Word == QLatin1String("TRUE") || Word == QLatin1String("YES") || Word == QLatin1String("Y")) return true;
  if (Word == QLatin1String("FALSE") || Word == QLatin1String("NO") || Word == QLatin1String("N")) return false;
  return Default;
}

void TFormStorage::Restore(QWidget& Form) const {
  const QSettings Settings{QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication)};
  bool Valid = true;
  int Numbers[4] = {};
  const char* Names[4] = {"Left", "Top", "Width", "Height"};
  // Stops at the first number that is missing or unreadable; Valid then stays false and the window
  // keeps its placement.
  for (int Index = 0; Index < 4 && Valid; ++Index) Numbers[Index] = Settings.value(Key(FFormName, Names[Index])).toInt(&Valid);
  if (Valid && Numbers[2] > 0 && Numbers[3] > 0) {
    const QRect Placement(Numbers[0], Numbers[1], Numbers[2], Numbers[3]);
    // A placement on a screen that is no longer there would hide the window.
    if (QGuiApplication::screenAt(Placement.center()) != nullptr) {
      Form.move(Placement.topLeft());
    }
    // The size is applied even when the position was rejected.
    Form.resize(Placement.size());
  }
  if (StoredBoolean(Settings.value(Key(FFormName, MaximizedKey)).toString(), false)) {
    // Comes after move and resize, so that leaving the maximized state can return to the placement
    // set above.
    Form.setWindowState(Form.windowState() | Qt::WindowMaximized);
  }
}

void TFormStorage::Store(const QWidget& Form) const {
  QSettings Settings{QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication)};
  // A maximized window keeps the normal placement stored before; position is the frame's, as
  // move() takes it.
  if (!Form.isMaximized() && !Form.isMinimized()) {
    Settings.setValue(Key(FFormName, "Left"), Form.x());
    Settings.setValue(Key(FFormName, "Top"), Form.y());
    Settings.setValue(Key(FFormName, "Width"), Form.width());
    Settings.setValue(Key(FFormName, "Height"), Form.height());
  }
  Settings.setValue(Key(FFormName, MaximizedKey),
                    QLatin1String(Form.isMaximized() ? "TRUE" : "FALSE"));
}

}  // namespace corvane::console
