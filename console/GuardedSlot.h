// Qt's event loop is not exception-safe: every slot of the console runs its body through
// RunGuarded, which shows an exception in the standard error box instead of letting it through.
#pragma once

#include <QString>

#include <exception>

#include "console/MessageBoxes.h"

namespace corvane::console {

template <class TBody>
void RunGuarded(QWidget* Parent, TBody&& Body) noexcept {
  try {
    Body();
  } catch (const std::exception& Error) {
    ErrorBox(Parent, QString::fromUtf8(Error.what()));
  } catch (...) {
    ErrorBox(Parent, QStringLiteral("An unexpected error occurred"));
  }
}

// A slot that calls Method of Widget guarded.
template <class TWidget, class TOwner>
auto GuardedSlot(TWidget* Widget, void (TOwner::*Method)()) {
  return [Widget, Method] { RunGuarded(Widget, [&] { (Widget->*Method)(); }); };
}

}  // namespace corvane::console
