// The values scripts compute with: empty, null, Boolean, 64-bit integer, double (also date-
// times), UTF-8 string, object reference and array, with the conversions and operators of
// Variants. Object references know when their object has been freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Classes.h"

namespace corvane::script {

using platform::TObject;

class TScriptClass;

// A script's hold on an object: the object, the class scripts see it as, and whether the
// script owns it. An owned object is destroyed by Free or when the last reference goes; a
// borrowed one (the host's, or a part of another object) is never destroyed by the script.
// Either way, once the object is gone every reference to it reports a freed object.
class TObjectHandle {
public:
  TObjectHandle(TObject* Instance, const TScriptClass* Class, bool Owned)
      : FInstance(Instance), FLife(Instance->LifeToken()), FClass(Class), FOwned(Owned) {}
  ~TObjectHandle() { Free(); }
  TObjectHandle(const TObjectHandle&) = delete;
  TObjectHandle& operator=(const TObjectHandle&) = delete;

  bool Alive() const noexcept { return !FLife.expired(); }
  // The object, or null when it has been freed.
  TObject* Instance() const noexcept { return Alive() ? FInstance : nullptr; }
  const TScriptClass* Class() const noexcept { return FClass; }
  bool Owned() const noexcept { return FOwned; }
  // Hosts return objects without a class; the interpreter fills it in from the declared type.
  void SetClass(const TScriptClass* Class) noexcept { FClass = Class; }
  // Destroys an owned object that still lives; does nothing otherwise.
  void Free() noexcept;

private:
  TObject* FInstance;
  std::weak_ptr<const void> FLife;
  const TScriptClass* FClass;
  bool FOwned;
};

using TObjectRef = std::shared_ptr<TObjectHandle>;

class TValue;
struct TValueArray;
using TArrayRef = std::shared_ptr<TValueArray>;

struct TNullValue {
  bool operator==(const TNullValue&) const = default;
};

enum class TValueKind : uint8_t { Empty, Null, Boolean, Integer, Double, String, Object, Array };

class TValue {
public:
  TValue() = default;
  TValue(bool Value) : FData(Value) {}
  TValue(int32_t Value) : FData(int64_t{Value}) {}
  TValue(int64_t Value) : FData(Value) {}
  TValue(uint32_t Value) : FData(int64_t{Value}) {}
  TValue(double Value) : FData(Value) {}
  TValue(std::string Value) : FData(std::move(Value)) {}
  TValue(std::string_view Value) : FData(std::string(Value)) {}
  TValue(const char* Value) : FData(std::string(Value)) {}
  TValue(TObjectRef Value) : FData(std::move(Value)) {}
  TValue(TArrayRef Value) : FData(std::move(Value)) {}
  TValue(TNullValue Value) : FData(Value) {}

  static TValue Null() { return TValue(TNullValue{}); }
  static TValue Nil() { return TValue(TObjectRef()); }
  // An object the script now owns (constructors, clones), and one it only uses.
  static TValue Owned(std::unique_ptr<TObject> Instance, const TScriptClass* Class);
  static TValue Borrowed(TObject* Instance, const TScriptClass* Class);
  // A new array of Count empty values, indexed from Low.
  static TValue NewArray(int64_t Low, int64_t Count);

  TValueKind Kind() const noexcept { return static_cast<TValueKind>(FData.index()); }
  bool IsEmpty() const noexcept { return Kind() == TValueKind::Empty; }
  bool IsNull() const noexcept { return Kind() == TValueKind::Null; }
  bool IsBoolean() const noexcept { return Kind() == TValueKind::Boolean; }
  bool IsInteger() const noexcept { return Kind() == TValueKind::Integer; }
  bool IsDouble() const noexcept { return Kind() == TValueKind::Double; }
  bool IsNumber() const noexcept { return IsInteger() || IsDouble(); }
  bool IsString() const noexcept { return Kind() == TValueKind::String; }
  bool IsObject() const noexcept { return Kind() == TValueKind::Object; }
  bool IsArray() const noexcept { return Kind() == TValueKind::Array; }

  // Unchecked reads of a value known to be of that kind.
  bool Bool() const noexcept { return *std::get_if<bool>(&FData); }
  int64_t Int() const noexcept { return *std::get_if<int64_t>(&FData); }
  double Dbl() const noexcept { return *std::get_if<double>(&FData); }
  const std::string& Str() const noexcept { return *std::get_if<std::string>(&FData); }
  std::string& Str() noexcept { return *std::get_if<std::string>(&FData); }
  const TObjectRef& Obj() const noexcept { return *std::get_if<TObjectRef>(&FData); }
  const TArrayRef& Arr() const noexcept { return *std::get_if<TArrayRef>(&FData); }

  // Conversions with the Variant rules; EScriptConvertError when a value does not convert.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  int32_t AsInt32() const { return static_cast<int32_t>(AsInteger()); }
  double AsDouble() const;
  std::string AsString() const;
  // The living object (null for nil); raises for a freed object or a value of another kind.
  TObject* AsObject() const;
  const TValueArray& AsArray() const;
  TValueArray& AsArray();

  // "Integer", "String", ... as conversion errors name them.
  const char* KindName() const noexcept;

private:
  std::variant<std::monostate, TNullValue, bool, int64_t, double, std::string, TObjectRef, TArrayRef> FData;
};

struct TValueArray {
  std::vector<TValue> Items;
  int64_t Low = 0;
  // A record's fields (PascalScript's records): a value, copied wherever it is stored.
  bool IsRecord = false;
  int64_t High() const noexcept { return Low + static_cast<int64_t>(Items.size()) - 1; }
  // EScriptError "Index out of bounds" outside Low..High.
  TValue& At(int64_t Index);
};

// A record value is copied where it is stored, so that no two places share one: Value
// becomes its own copy (with copies of the records inside it); other values stay as they are.
TValue CopyRecord(const TValueArray& Record);
inline void CopyIfRecord(TValue& Value) {
  if (Value.IsArray() && Value.Arr()->IsRecord) Value = CopyRecord(*Value.Arr());
}

// Arrays are shared and freed by reference counts, so an array must never come to contain
// itself: raises EScriptError when Value is, or holds, Target (the array about to receive it).
void RefuseCircularArray(const TValueArray& Target, const TValue& Value);

// The longest string a run may build (TRunLimits::MaxStringLength while a script runs);
// growing past it raises ERangeError "String too long".
void CheckStringLength(size_t Length);
size_t MaxStringLengthOfRun() noexcept;
void SetMaxStringLengthOfRun(size_t Length) noexcept;

// Operators with the Variant rules. Two strings join or compare as text; a string meeting a
// number converts to a number; Null propagates through arithmetic.
enum class TBinaryOp : uint8_t {
  Add, Subtract, Multiply, Divide, IntDivide, Modulo, And, Or, Xor, Shl, Shr,
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  Concat,                       // both sides as text (BasicScript's &)
  AddOrConcat,                  // + of the C family: text when either side is a string, else Add
  Quotient,                     // C's /: the truncated quotient of two integers, else Divide
  Remainder,                    // C's %: Modulo of two integers, else the remainder of the division
  StrictEqual, StrictNotEqual,  // === and !==: equal and of one kind (integers and doubles are one)
};
// Not is bitwise on integers; Truth and LogicalNot take any value by IsTruthy.
enum class TUnaryOp : uint8_t { Negate, Plus, Not, Truth, LogicalNot };

TValue BinaryOperation(TBinaryOp Op, const TValue& Left, const TValue& Right);
TValue UnaryOperation(TUnaryOp Op, const TValue& Operand);
bool ValuesEqual(const TValue& Left, const TValue& Right);
// The truth of a condition in the C family: false for empty, null, false, zero, an empty
// string and nil or a freed object; true otherwise.
bool IsTruthy(const TValue& Value) noexcept;
// -1, 0 or 1; raises when the two cannot be ordered.
int CompareValues(const TValue& Left, const TValue& Right);

// Text of a double as FloatToStr writes it: up to 15 significant digits, "1E20" style exponents.
std::string FloatToText(double Value);
// Whole text as a number: decimal or "$" hexadecimal integers, decimal fractions and exponents.
bool TextToInteger(std::string_view Text, int64_t& Value);
bool TextToDouble(std::string_view Text, double& Value);

}  // namespace corvane::script
