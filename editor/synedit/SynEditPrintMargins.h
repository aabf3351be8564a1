// The margins of printed pages, shown and set in a chosen unit and kept in millimetres, so a
// change of unit shows the same margins converted.
#pragma once

#include <array>
#include <cstdint>

namespace corvane::editor {

// The units in their dialog order.
enum class TUnitSystem : uint8_t { usMM, usCM, usInch, muThousandthsOfInches };

class TSynEditPrintMargins {
public:
  enum TMargin : uint8_t {
    mLeft,
    mRight,
    mTop,
    mBottom,
    mHeader,  // from the paper's top edge to the header's top
    mFooter,  // from the paper's bottom edge to the footer's bottom
    mLeftHFTextIndent,
    mRightHFTextIndent,
    mHFInternalMargin,  // between header or footer text and its frame line
    mGutter,            // binding space added on the inner side
  };
  static constexpr int MarginCount = 10;

  TSynEditPrintMargins();

  TUnitSystem UnitSystem() const noexcept { return FUnitSystem; }
  // Later reads show the same margins in the new unit.
  void SetUnitSystem(TUnitSystem Unit) noexcept { FUnitSystem = Unit; }

  double Value(TMargin Margin) const noexcept;
  void SetValue(TMargin Margin, double Value) noexcept;
  double Millimetres(TMargin Margin) const noexcept { return FMillimetres[Margin]; }

  bool MirrorMargins() const noexcept { return FMirrorMargins; }
  void SetMirrorMargins(bool Value) noexcept { FMirrorMargins = Value; }

private:
  std::array<double, MarginCount> FMillimetres{};
  TUnitSystem FUnitSystem = TUnitSystem::usMM;
  bool FMirrorMargins = false;
};

}  // namespace corvane::editor
