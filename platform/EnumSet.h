// A set of enumeration values held as a bit mask, bit n standing for ordinal n: the shape of
// the flag sets that wire formats and stored rows carry.
#pragma once

#include <initializer_list>
#include <type_traits>

namespace corvane::platform {

template <typename TEnum, typename TMask>
class TEnumSet {
  static_assert(std::is_enum_v<TEnum> && std::is_unsigned_v<TMask>);

public:
  constexpr TEnumSet() noexcept = default;
  constexpr TEnumSet(std::initializer_list<TEnum> Items) noexcept {
    for (TEnum Item : Items) Include(Item);
  }

  // Bits beyond the mask's width cannot be represented and are dropped by the cast.
  static constexpr TEnumSet FromMask(TMask Mask) noexcept {
    TEnumSet Result;
    Result.FMask = Mask;
    return Result;
  }
  constexpr TMask Mask() const noexcept { return FMask; }

  constexpr bool Contains(TEnum Item) const noexcept { return (FMask & Bit(Item)) != 0; }
  constexpr bool Empty() const noexcept { return FMask == 0; }
  constexpr TEnumSet& Include(TEnum Item) noexcept {
    FMask = static_cast<TMask>(FMask | Bit(Item));
    return *this;
  }
  constexpr TEnumSet& Exclude(TEnum Item) noexcept {
    FMask = static_cast<TMask>(FMask & ~Bit(Item));
    return *this;
  }
  constexpr TEnumSet& Set(TEnum Item, bool Present) noexcept { return Present ? Include(Item) : Exclude(Item); }

  friend constexpr TEnumSet operator|(TEnumSet A, TEnumSet B) noexcept { return FromMask(static_cast<TMask>(A.FMask | B.FMask)); }
  friend constexpr TEnumSet operator&(TEnumSet A, TEnumSet B) noexcept { return FromMask(static_cast<TMask>(A.FMask & B.FMask)); }
  friend constexpr bool operator==(TEnumSet A, TEnumSet B) noexcept = default;

private:
  static constexpr TMask Bit(TEnum Item) noexcept { return static_cast<TMask>(TMask{1} << static_cast<unsigned>(Item)); }

  TMask FMask = 0;
};

}  // namespace corvane::platform
