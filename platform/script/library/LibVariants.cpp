// Variant and array functions and the constants every script sees.
#include "platform/script/Errors.h"
#include "platform/script/library/LibraryUnits.h"

namespace corvane::script::library {

namespace {

// These are the numbers scripts compare VarType results with. varArray is a flag bit joined to an
// element type by OR, so an array of variants reports 0x2000 | 12 = 8204.
constexpr int64_t varEmpty = 0, varNull = 1, varInteger = 3, varDouble = 5, varDate = 7, varBoolean = 11,
                  varVariant = 12, varInt64 = 20, varString = 256, varArray = 0x2000;

// The returned reference borrows the array held by Value, so use it while that value still holds
// the array. A non-array raises EVariantError.
const TValueArray& ArrayArgument(const TValue& Value) {
  if (!Value.IsArray()) throw EScriptRuntimeError("Variant is not an array", "EVariantError");
  return *Value.Arr();
}

}  // namespace

void RegisterVariants(TScriptRegistry& U) {
  U.AddConst("True", "Boolean", TValue(true));
  U.AddConst("False", "Boolean", TValue(false));
  U.AddConst("Null", "Variant", TValue::Null());
  U.AddConst("Unassigned", "Variant", TValue());
  const std::pair<const char*, int64_t> VarTypes[] = {
      {"varEmpty", varEmpty},     {"varNull", varNull},   {"varInteger", varInteger}, {"varDouble", varDouble},
      {"varDate", varDate},       {"varBoolean", varBoolean}, {"varVariant", varVariant}, {"varInt64", varInt64},
      {"varString", varString},   {"varArray", varArray}};
  for (const auto& [Name, Code] : VarTypes) U.AddConst(Name, "Integer", TValue(Code));

  // Null is turned into an empty string here, before AsString is reached; other values go through
  // AsString.
  U.AddMethod("function VarToStr(const V: Variant): string",
              [](const std::string&, TArgs A) { return TValue(A[0].IsNull() ? std::string() : A[0].AsString()); });
  U.AddMethod("function VarIsNull(const V: Variant): Boolean", [](const std::string&, TArgs A) { return TValue(A[0].IsNull()); });
  U.AddMethod("function VarIsEmpty(const V: Variant): Boolean", [](const std::string&, TArgs A) { return TValue(A[0].IsEmpty()); });
  U.AddMethod("function VarIsArray(const V: Variant): Boolean", [](const std::string&, TArgs A) { return TValue(A[0].IsArray()); });
  // Integers report varInt64 (20), not varInteger (3), so a script testing for varInteger does not
  // match them. Object is the kind that leaves the switch and gets 9.
  U.AddMethod("function VarType(const V: Variant): Integer", [](const std::string&, TArgs A) {
    switch (A[0].Kind()) {
      case TValueKind::Empty: return TValue(varEmpty);
      case TValueKind::Null: return TValue(varNull);
      case TValueKind::Boolean: return TValue(varBoolean);
      case TValueKind::Integer: return TValue(varInt64);
      case TValueKind::Double: return TValue(varDouble);
      case TValueKind::String: return TValue(varString);
      case TValueKind::Array: return TValue(varArray | varVariant);
      case TValueKind::Object: break;
    }
    return TValue(int64_t{9});  // varDispatch: an object reference
  });
  // An object counts as assigned while its pointer is set and Alive() holds. For other kinds only
  // Empty and Null are unassigned, so 0 and '' give True.
  U.AddMethod("function Assigned(const P: Variant): Boolean", [](const std::string&, TArgs A) {
    if (A[0].IsObject()) return TValue(A[0].Obj() != nullptr && A[0].Obj()->Alive());
    return TValue(!A[0].IsEmpty() && !A[0].IsNull());
  });
  // VarArrayCreate([Low, High], varVariant): elements Low..High, all empty.
  U.AddMethod("function VarArrayCreate(const Bounds: array of const; VarType: Integer): Variant",
              [](const std::string&, TArgs A) {
                const TValueArray& Bounds = ArrayArgument(A[0]);
                if (Bounds.Items.size() != 2)
                  throw EScriptRuntimeError("VarArrayCreate takes one pair of bounds", "EVariantError");
                // Both bounds are inclusive, hence the + 1: [1, 5] gives 5 - 1 + 1 = 5 elements.
                // Reversed bounds such as [0, -1] give length 0 instead of a negative one.
                const int64_t Low = Bounds.Items[0].AsInteger(), High = Bounds.Items[1].AsInteger();
                return TValue::NewArray(Low, High < Low ? 0 : High - Low + 1);
              });
  // Builds a new TValueArray by copying the argument's, so the result is a separate array object
  // that keeps the same lower bound.
  U.AddMethod("function VarArrayOf(const Values: array of const): Variant", [](const std::string&, TArgs A) {
    return TValue(std::make_shared<TValueArray>(ArrayArgument(A[0])));
  });
  U.AddMethod("function VarArrayLowBound(const A: Variant; Dim: Integer): Integer",
              [](const std::string&, TArgs A) { return TValue(ArrayArgument(A[0]).Low); });
  U.AddMethod("function VarArrayHighBound(const A: Variant; Dim: Integer): Integer",
              [](const std::string&, TArgs A) { return TValue(ArrayArgument(A[0]).High()); });
  // Whatever is not an array is treated as a string, whose characters count from 1.
  U.AddMethod("function Low(const X: Variant): Integer", [](const std::string&, TArgs A) {
    return TValue(A[0].IsArray() ? A[0].Arr()->Low : int64_t{1});
  });
  // Pairs with Low: 'abc' gives 1..3, and an empty string gives High 0 below Low 1, so a loop from
  // Low to High does not run.
  U.AddMethod("function High(const X: Variant): Integer", [](const std::string&, TArgs A) {
    return TValue(A[0].IsArray() ? A[0].Arr()->High() : static_cast<int64_t>(A[0].AsString().size()));
  });
}

}  // namespace corvane::script::library
