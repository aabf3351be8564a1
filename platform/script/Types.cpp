/*
 * Maps built-in type names to kinds, builds starting values for declared types and converts values
 * on assignment. Widths and name variants collapse into a few kinds, so the later steps switch on
 * TTypeKind alone. DefaultValue recurses through array elements and record fields, while Coerce
 * changes the value in place or throws EConvertError when an object or record is required and
 * something else arrives.
 */
#include "platform/script/Types.h"

#include <array>
#include <utility>

#include "platform/script/Errors.h"

namespace corvane::script {

bool BuiltinTypeKind(std::string_view UpperName, TTypeKind& Kind) {
  // The size must equal the number of entries: a larger one would add pairs with an empty name and
  // kind Variant, which an empty UpperName would match. Integer widths are not kept, so 300
  // assigned to a BYTE stays 300.
  static constexpr std::array<std::pair<std::string_view, TTypeKind>, 30> Names{{
      {"INTEGER", TTypeKind::Integer},   {"INT64", TTypeKind::Integer},    {"CARDINAL", TTypeKind::Integer},
      {"LONGINT", TTypeKind::Integer},   {"LONGWORD", TTypeKind::Integer}, {"SMALLINT", TTypeKind::Integer},
      {"SHORTINT", TTypeKind::Integer},  {"BYTE", TTypeKind::Integer},     {"WORD", TTypeKind::Integer},
      {"UINT64", TTypeKind::Integer},    {"DOUBLE", TTypeKind::Double},    {"EXTENDED", TTypeKind::Double},
      {"SINGLE", TTypeKind::Double},     {"REAL", TTypeKind::Double},      {"CURRENCY", TTypeKind::Double},
      {"TDATETIME", TTypeKind::Double},  {"TDATE", TTypeKind::Double},     {"TTIME", TTypeKind::Double},
      {"STRING", TTypeKind::String},     {"ANSISTRING", TTypeKind::String}, {"WIDESTRING", TTypeKind::String},
      {"UNICODESTRING", TTypeKind::String}, {"CHAR", TTypeKind::String},   {"WIDECHAR", TTypeKind::String},
      {"ANSICHAR", TTypeKind::String},   {"BOOLEAN", TTypeKind::Boolean},  {"BOOL", TTypeKind::Boolean},
      {"VARIANT", TTypeKind::Variant},   {"OLEVARIANT", TTypeKind::Variant}, {"POINTER", TTypeKind::Variant},
  }};
  for (const auto& [Name, K] : Names) {
    if (Name == UpperName) {
      Kind = K;
      return true;
    }
  }
  return false;
}

TValue DefaultValue(const TTypeInfo& Type) {
  switch (Type.Kind) {
    case TTypeKind::Integer: return TValue(int64_t{0});
    case TTypeKind::Double: return TValue(0.0);
    case TTypeKind::String: return TValue(std::string());
    case TTypeKind::Boolean: return TValue(false);
    case TTypeKind::Object: return TValue::Nil();
    case TTypeKind::Array: {
      // A dynamic array starts empty with index base 0; Low counts for fixed arrays only.
      if (Type.Count < 0) return TValue::NewArray(0, 0);
      TValue Result = TValue::NewArray(Type.Low, Type.Count);
      // DefaultValue is called anew for each item, because arrays and records are held by shared
      // pointer: one value copied into all items would make them share their fields.
      if (Type.Element)
        for (TValue& Item : Result.AsArray().Items) Item = DefaultValue(*Type.Element);
      return Result;
    }
    case TTypeKind::Record: {
      TValue Result = TValue::NewArray(0, static_cast<int64_t>(Type.Record->Fields.size()));
      TValueArray& Fields = Result.AsArray();
      Fields.IsRecord = true;
      for (size_t I = 0; I < Fields.Items.size(); ++I) Fields.Items[I] = DefaultValue(Type.Record->Fields[I].Type);
      return Result;
    }
    case TTypeKind::Variant: break;
  }
  return TValue();
}

void Coerce(TTypeKind Kind, TValue& Value) {
  switch (Kind) {
    case TTypeKind::Integer:
      if (!Value.IsInteger()) Value = TValue(Value.AsInteger());
      return;
    case TTypeKind::Double:
      if (!Value.IsDouble()) Value = TValue(Value.AsDouble());
      return;
    case TTypeKind::String:
      if (!Value.IsString()) Value = TValue(Value.AsString());
      return;
    case TTypeKind::Boolean:
      if (!Value.IsBoolean()) Value = TValue(Value.AsBoolean());
      return;
    case TTypeKind::Object:
      // Empty becomes nil, but Null is not an object and is refused below.
      if (Value.IsEmpty()) Value = TValue::Nil();
      if (!Value.IsObject())
        throw EScriptRuntimeError(std::string("Incompatible types: an object was expected, not ") +
                                      Value.KindName(),
                                  "EConvertError");
      return;
    case TTypeKind::Record:
      if (Value.IsArray() && Value.Arr()->IsRecord) {
        // Records are assigned by value, so the target needs its own copy; otherwise a change to
        // one variable's field would show in the other.
        CopyIfRecord(Value);
        return;
      }
      throw EScriptRuntimeError(std::string("Incompatible types: a record was expected, not ") + Value.KindName(),
                                "EConvertError");
    case TTypeKind::Array:
    case TTypeKind::Variant: CopyIfRecord(Value); return;
  }
}

// Only the kind is checked: the class, the array bounds and the record's field list are not
// compared.
void Coerce(const TTypeInfo& Type, TValue& Value) { Coerce(Type.Kind, Value); }

}  // namespace corvane::script
