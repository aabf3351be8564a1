// Declared types: what a variable, parameter or property holds, its starting value, and the
// conversion that an assignment to it makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/script/Value.h"

namespace corvane::script {

enum class TTypeKind : uint8_t { Variant, Integer, Double, String, Boolean, Object, Array };

struct TTypeInfo {
  TTypeKind Kind = TTypeKind::Variant;
  std::string Name;                     // as declared ("Integer", "TStringList", ...)
  const TScriptClass* Class = nullptr;  // Object: the class, when known
  int64_t Low = 0;                      // Array: the first index
  int64_t Count = -1;                   // Array: the element count; -1 for a dynamic array
  std::shared_ptr<const TTypeInfo> Element;  // Array: what the elements hold
};

// The kind of a built-in type name given in upper case ("INTEGER", "STRING", "TDATETIME", ...);
// false when the name is not built in.
bool BuiltinTypeKind(std::string_view UpperName, TTypeKind& Kind);

// The starting value of a variable of the type: 0, '', False, nil, a new array, or empty.
TValue DefaultValue(const TTypeInfo& Type);
// Converts a value to what the type holds; EScriptRuntimeError when it cannot.
void Coerce(const TTypeInfo& Type, TValue& Value);
void Coerce(TTypeKind Kind, TValue& Value);

}  // namespace corvane::script
