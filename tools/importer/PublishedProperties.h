// Published properties of the old configuration classes. Each class has one table giving every
// property's name, kind, accessors and construction default in declaration order; the object
// writer and reader of the old XML files (ObjectXML) walk these tables, and construction takes
// its defaults from them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/Classes.h"

namespace corvane::importer {

enum class TPropertyKind : uint8_t { Integer, Boolean, Enumeration, Number, Text, Object };

// The ordinal of an integer, Boolean or enumeration; the value of a number; a text (UTF-8).
using TPropertyValue = std::variant<int64_t, double, std::string>;

class TPublishedObject;

struct TPropertyInfo {
  std::string_view Name;
  TPropertyKind Kind;
  // Booleans and enumerations: the identifiers of the values, by ordinal.
  std::span<const std::string_view> Identifiers;
  // Scalars only.
  TPropertyValue Default;
  TPropertyValue (*Get)(const TPublishedObject&) = nullptr;
  void (*Set)(TPublishedObject&, const TPropertyValue&) = nullptr;
  // Objects only: the object that the property holds (it is read in place).
  platform::TPersistent& (*Object)(TPublishedObject&) = nullptr;
};

// What the object writer and reader see of a class besides its base: its name and its table.
class TPublishedObject {
public:
  virtual ~TPublishedObject() = default;
  virtual std::string_view ClassName() const = 0;
  virtual std::span<const TPropertyInfo> PublishedProperties() const = 0;
};

// Gives every scalar property its table default through the property's writer; called by the
// constructors of the (final) classes.
inline void ApplyDefaults(TPublishedObject& Object) {
  for (const TPropertyInfo& Info : Object.PublishedProperties()) {
    if (Info.Kind != TPropertyKind::Object) Info.Set(Object, Info.Default);
  }
}

inline constexpr std::string_view BooleanIdentifiers[] = {"False", "True"};

namespace detail {

template <class>
struct TAccessorTraits;
template <class C, class R>
struct TAccessorTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct TAccessorTraits<R (C::*)() const noexcept> : TAccessorTraits<R (C::*)() const> {};
template <class C, class R>
struct TAccessorTraits<R (C::*)()> : TAccessorTraits<R (C::*)() const> {};
template <class C, class R>
struct TAccessorTraits<R (C::*)() noexcept> : TAccessorTraits<R (C::*)() const> {};

template <class V>
constexpr TPropertyKind KindOf() {
  if constexpr (std::is_same_v<V, bool>) {
    return TPropertyKind::Boolean;
  } else if constexpr (std::is_enum_v<V>) {
    return TPropertyKind::Enumeration;
  } else if constexpr (std::is_integral_v<V>) {
    return TPropertyKind::Integer;
  } else if constexpr (std::is_floating_point_v<V>) {
    return TPropertyKind::Number;
  } else {
    static_assert(std::is_same_v<V, std::string>, "a published property is a number, a text or an object");
    return TPropertyKind::Text;
  }
}

template <class V>
TPropertyValue ToValue(const V& Value) {
  if constexpr (KindOf<V>() == TPropertyKind::Number) {
    return static_cast<double>(Value);
  } else if constexpr (KindOf<V>() == TPropertyKind::Text) {
    return Value;
  } else {
    return static_cast<int64_t>(Value);
  }
}

template <class V>
V FromValue(const TPropertyValue& Value) {
  if constexpr (std::is_same_v<V, float>) {
    // Out of single range is an infinity, not an undefined conversion.
    const double D = std::get<double>(Value);
    if (std::abs(D) > std::numeric_limits<float>::max()) return std::copysign(HUGE_VALF, static_cast<float>(D));
    return static_cast<float>(D);
  } else if constexpr (KindOf<V>() == TPropertyKind::Number) {
    return static_cast<V>(std::get<double>(Value));
  } else if constexpr (KindOf<V>() == TPropertyKind::Text) {
    return std::get<std::string>(Value);
  } else {
    return static_cast<V>(std::get<int64_t>(Value));
  }
}

}  // namespace detail

// A scalar property read by Getter and written by Setter (member functions of one class).
// Booleans take the identifiers False and True; an enumeration passes its own.
template <auto Getter, auto Setter>
TPropertyInfo Property(std::string_view Name, typename detail::TAccessorTraits<decltype(Getter)>::Value Default,
                       std::span<const std::string_view> Identifiers = {}) {
  using C = typename detail::TAccessorTraits<decltype(Getter)>::Class;
  using V = typename detail::TAccessorTraits<decltype(Getter)>::Value;
  static_assert(std::is_base_of_v<TPublishedObject, C>);
  TPropertyInfo Info{Name, detail::KindOf<V>(), Identifiers, detail::ToValue(Default)};
  if (Info.Kind == TPropertyKind::Boolean) Info.Identifiers = BooleanIdentifiers;
  Info.Get = [](const TPublishedObject& Object) {
    return detail::ToValue((static_cast<const C&>(Object).*Getter)());
  };
  Info.Set = [](TPublishedObject& Object, const TPropertyValue& Value) {
    (static_cast<C&>(Object).*Setter)(detail::FromValue<V>(Value));
  };
  return Info;
}

// A property that holds an object owned by its class; Getter returns it by reference.
template <auto Getter>
TPropertyInfo ObjectProperty(std::string_view Name) {
  using C = typename detail::TAccessorTraits<decltype(Getter)>::Class;
  static_assert(std::is_base_of_v<TPublishedObject, C>);
  TPropertyInfo Info{Name, TPropertyKind::Object, {}, {}};
  Info.Object = [](TPublishedObject& Object) -> platform::TPersistent& { return (static_cast<C&>(Object).*Getter)(); };
  return Info;
}

}  // namespace corvane::importer
