/*
 * Sets the starting margins and converts between millimetres and the chosen unit: Value divides by
 * the unit's length in millimetres, SetValue multiplies by it.
 */
#include "editor/synedit/SynEditPrintMargins.h"

namespace corvane::editor {

namespace {

double MillimetresPerUnit(TUnitSystem Unit) noexcept {
  switch (Unit) {
    case TUnitSystem::usMM: return 1.0;
    case TUnitSystem::usCM: return 10.0;
    case TUnitSystem::usInch: return 25.4;
    case TUnitSystem::muThousandthsOfInches: return 0.0254;
  }
  // Reached only by a value outside the enumeration, which then counts as millimetres.
  return 1.0;
}

}  // namespace

TSynEditPrintMargins::TSynEditPrintMargins() {
  FMillimetres[mLeft] = 25;
  FMillimetres[mRight] = 15;
  FMillimetres[mTop] = 25;
  FMillimetres[mBottom] = 25;
  FMillimetres[mHeader] = 15;
  FMillimetres[mFooter] = 15;
  FMillimetres[mLeftHFTextIndent] = 2;
  FMillimetres[mRightHFTextIndent] = 2;
  FMillimetres[mHFInternalMargin] = 0.5;
  FMillimetres[mGutter] = 0;
}

double TSynEditPrintMargins::Value(TMargin Margin) const noexcept {
  return FMillimetres[Margin] / MillimetresPerUnit(FUnitSystem);
}

void TSynEditPrintMargins::SetValue(TMargin Margin, double Value) noexcept {
  // With inches chosen, setting 0.5 stores 12.7, which reads back as 1.27 in centimetres.
  FMillimetres[Margin] = Value * MillimetresPerUnit(FUnitSystem);
}

}  // namespace corvane::editor
