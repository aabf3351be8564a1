// Declared types: what a variable, parameter or property holds, its starting value, and the
// conversion that an assignment to it makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Value.h"

namespace corvane::script {

enum class TTypeKind : uint8_t { Variant, Integer, Double, String, Boolean, Object, Array, Record };

struct TRecordType;

struct TTypeInfo {
  TTypeKind Kind = TTypeKind::Variant;
  std::string Name;                     // as declared ("Integer", "TStringList", ...)
  const TScriptClass* Class = nullptr;  // Object: the class, when known
  int64_t Low = 0;                      // Array: the first index
  int64_t Count = -1;                   // Array: the element count; -1 for a dynamic array
  std::shared_ptr<const TTypeInfo> Element;  // Array: what the elements hold
  std::shared_ptr<const TRecordType> Record;  // Record: its fields
};

struct TRecordField {
  std::string Name;
  TTypeInfo Type;
};

struct TRecordType {
  std::vector<TRecordField> Fields;
  // The field's index, or -1; Key gives names as the language compares them.
  template <class K>
  int32_t Find(std::string_view Name, K Key) const {
    for (size_t I = 0; I < Fields.size(); ++I)
      if (Key(Fields[I].Name) == Key(Name)) return static_cast<int32_t>(I);
    return -1;
  }
};

// The kind of a built-in type name given in upper case ("INTEGER", "STRING", "TDATETIME", ...);
// false when the name is not built in.
bool BuiltinTypeKind(std::string_view UpperName, TTypeKind& Kind);

// The starting value of a variable of the type: 0, '', False, nil, a new array or record (with
// its fields' starting values), or empty.
TValue DefaultValue(const TTypeInfo& Type);
// Converts a value to what the type holds; EScriptRuntimeError when it cannot.
void Coerce(const TTypeInfo& Type, TValue& Value);
void Coerce(TTypeKind Kind, TValue& Value);

}  // namespace corvane::script
