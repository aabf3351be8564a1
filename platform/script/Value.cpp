/*
 * Implements the script's dynamic value: creation, conversion, comparison, truth tests, operators
 * and the text forms of numbers. BinaryOperation and UnaryOperation are where operators enter;
 * they pick between joining text, arithmetic and comparison, and the helpers bring operands to a
 * common form through ToNumber or the As conversions. Impossible conversions and operations end in
 * EScriptRuntimeError, whose class name script handlers can match. Objects and arrays sit behind
 * shared pointers, so copying a value shares them, and CopyRecord gives records value behaviour.
 * The string limit is the one piece of mutable global state, kept per thread.
 */
#include "platform/script/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/script/Errors.h"

namespace corvane::script {

namespace {

[[noreturn]] void ConvertError(const TValue& From, const char* To) {
  throw EScriptRuntimeError(std::string("Could not convert variant of type (") + From.KindName() +
                                ") into type (" + To + ")",
                            "EConvertError");
}

[[noreturn]] void InvalidOperation() {
  throw EScriptRuntimeError("Invalid variant operation", "EVariantError");
}

bool EqualFolded(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

// Only the space character is removed; a tab or line break stays and makes the number parsers
// fail.
std::string_view TrimSpaces(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// Wrapping integer arithmetic (two's complement, no undefined overflow).
int64_t Wrap(uint64_t Value) { return static_cast<int64_t>(Value); }

// A value as a number for arithmetic: either integer or double.
struct TNumber {
  bool IsInteger;
  int64_t I;
  double D;
  double AsDouble() const { return IsInteger ? static_cast<double>(I) : D; }
};

TNumber ToNumber(const TValue& V) {
  switch (V.Kind()) {
    case TValueKind::Empty: return {true, 0, 0};
    case TValueKind::Boolean: return {true, V.Bool() ? 1 : 0, 0};
    case TValueKind::Integer: return {true, V.Int(), 0};
    case TValueKind::Double: return {false, 0, V.Dbl()};
    case TValueKind::String: {
      // The integer form is tried first so that large whole numbers stay exact: "9007199254740993"
      // keeps its last digit, while a double would hold 9007199254740992. Decimal text beyond 64
      // bits falls through to double.
      int64_t I = 0;
      if (TextToInteger(V.Str(), I)) return {true, I, 0};
      double D = 0;
      if (TextToDouble(V.Str(), D)) return {false, 0, D};
      ConvertError(V, "Double");
    }
    default: ConvertError(V, "Double");
  }
}

TValue Arithmetic(TBinaryOp Op, const TValue& Left, const TValue& Right) {
  // Null is tested before any conversion, since ToNumber throws on it; so Null divided by 0 is
  // Null, not an error.
  if (Left.IsNull() || Right.IsNull()) return TValue::Null();
  const TNumber A = ToNumber(Left), B = ToNumber(Right);
  // This operator works in doubles even for two integers: 7 divided by 2 gives 3.5.
  if (Op == TBinaryOp::Divide) {
    if (B.AsDouble() == 0.0) throw EScriptRuntimeError("Floating point division by zero", "EZeroDivide");
    return TValue(A.AsDouble() / B.AsDouble());
  }
  if (A.IsInteger && B.IsInteger) {
    const auto X = static_cast<uint64_t>(A.I), Y = static_cast<uint64_t>(B.I);
    switch (Op) {
      case TBinaryOp::Add: return TValue(Wrap(X + Y));
      case TBinaryOp::Subtract: return TValue(Wrap(X - Y));
      case TBinaryOp::Multiply: return TValue(Wrap(X * Y));
      default: break;
    }
  }
  const double X = A.AsDouble(), Y = B.AsDouble();
  switch (Op) {
    case TBinaryOp::Add: return TValue(X + Y);
    case TBinaryOp::Subtract: return TValue(X - Y);
    case TBinaryOp::Multiply: return TValue(X * Y);
    default: InvalidOperation();
  }
}

TValue IntegerOperation(TBinaryOp Op, const TValue& Left, const TValue& Right) {
  if (Left.IsNull() || Right.IsNull()) return TValue::Null();
  // Two Booleans give a Boolean. As soon as one side is something else, the bits are combined:
  // True and 6 is 1 & 6, which gives 0.
  const bool Logical = (Op == TBinaryOp::And || Op == TBinaryOp::Or || Op == TBinaryOp::Xor) &&
                       Left.IsBoolean() && Right.IsBoolean();
  if (Logical) {
    const bool A = Left.Bool(), B = Right.Bool();
    return TValue(Op == TBinaryOp::And ? (A && B) : Op == TBinaryOp::Or ? (A || B) : (A != B));
  }
  // Fractions are rounded before the operation, not after: 7.5 div 2 becomes 8 div 2, so 4.
  const int64_t A = Left.AsInteger(), B = Right.AsInteger();
  switch (Op) {
    case TBinaryOp::IntDivide:
    case TBinaryOp::Modulo:
      if (B == 0) throw EScriptRuntimeError("Division by zero", "EDivByZero");
      // The smallest int64 divided by -1 does not fit, and both / and % would be undefined for it.
      // Negating in unsigned arithmetic wraps it back to itself, and the remainder is 0 for any
      // dividend.
      if (B == -1) return TValue(Op == TBinaryOp::Modulo ? int64_t{0} : Wrap(0 - static_cast<uint64_t>(A)));
      return TValue(Op == TBinaryOp::Modulo ? A % B : A / B);
    case TBinaryOp::And: return TValue(A & B);
    case TBinaryOp::Or: return TValue(A | B);
    case TBinaryOp::Xor: return TValue(A ^ B);
    // Shifting by 64 or more is undefined in C++, so only the low six bits of the count are used:
    // a shift by 65 acts as a shift by 1.
    case TBinaryOp::Shl: return TValue(Wrap(static_cast<uint64_t>(A) << (B & 63)));
    // The unsigned shift fills with zeros rather than the sign: -8 shr 1 gives
    // 9223372036854775804, not -4.
    case TBinaryOp::Shr: return TValue(Wrap(static_cast<uint64_t>(A) >> (B & 63)));
    default: InvalidOperation();
  }
}

}  // namespace

TValue CopyRecord(const TValueArray& Record) {
  // Copying the item vector alone would leave nested records shared between both copies, because
  // each is held by pointer. The loop therefore passes every field on to be copied in turn if it
  // is a record.
  auto Copy = std::make_shared<TValueArray>(Record);
  for (TValue& Field : Copy->Items) CopyIfRecord(Field);
  return TValue(std::move(Copy));
}

// Must run before Value is stored into Target. Arrays are reference counted, so a cycle would
// never be released. If A already holds B, storing A into B walks from A to B, meets Target and
// throws. An explicit stack replaces recursion, so deep nesting cannot exhaust the call stack.
void RefuseCircularArray(const TValueArray& Target, const TValue& Value) {
  if (!Value.IsArray()) return;
  std::vector<const TValueArray*> Pending{Value.Arr().get()};
  std::unordered_set<const TValueArray*> Seen;
  while (!Pending.empty()) {
    const TValueArray* Array = Pending.back();
    Pending.pop_back();
    if (Array == &Target)
      throw EScriptRuntimeError("Circular reference: an array cannot contain itself", "EScriptError");
    // An array reachable by several paths is expanded once, which keeps heavily shared structures
    // from being walked over and over.
    if (!Seen.insert(Array).second) continue;
    for (const TValue& Item : Array->Items)
      if (Item.IsArray()) Pending.push_back(Item.Arr().get());
  }
}

namespace {
// Each thread has its own limit, starting at 67108864 bytes; setting it on one thread leaves runs
// on other threads unchanged.
thread_local size_t MaxStringLength = size_t{1} << 26;
}  // namespace

size_t MaxStringLengthOfRun() noexcept { return MaxStringLength; }
void SetMaxStringLengthOfRun(size_t Length) noexcept { MaxStringLength = Length; }

// Meant to be called with the size of the result before it is built, so that an oversized string
// is never allocated. A length equal to the limit passes.
void CheckStringLength(size_t Length) {
  if (Length > MaxStringLength) throw EScriptRuntimeError("String too long", "ERangeError");
}

void TObjectHandle::Free() noexcept {
  // Borrowed instances are left alone, and a second call finds FOwned cleared. The flag is cleared
  // before the delete, so a destructor that leads back to this handle does not delete the instance
  // twice.
  if (!FOwned || !Alive()) return;
  TObject* Instance = FInstance;
  FOwned = false;
  delete Instance;
}

TValue TValue::Owned(std::unique_ptr<TObject> Instance, const TScriptClass* Class) {
  if (!Instance) return Nil();
  TObject* Raw = Instance.get();
  // The unique_ptr keeps ownership until the handle exists: if make_shared throws, the instance is
  // still destroyed. Releasing earlier would leak it.
  auto Handle = std::make_shared<TObjectHandle>(Raw, Class, true);
  Instance.release();  // the handle owns it now
  return TValue(std::move(Handle));
}

TValue TValue::Borrowed(TObject* Instance, const TScriptClass* Class) {
  if (Instance == nullptr) return Nil();
  // With the owned flag false, Free does nothing, so ending the instance's life stays with the
  // lender.
  return TValue(std::make_shared<TObjectHandle>(Instance, Class, false));
}

TValue TValue::NewArray(int64_t Low, int64_t Count) {
  // The cap of 67108864 elements also keeps the cast to size_t below exact. Zero is allowed and
  // gives an empty array.
  if (Count < 0 || Count > (int64_t{1} << 26)) throw EScriptRuntimeError("Invalid array size", "ERangeError");
  auto Array = std::make_shared<TValueArray>();
  Array->Low = Low;
  Array->Items.resize(static_cast<size_t>(Count));
  return TValue(std::move(Array));
}

const char* TValue::KindName() const noexcept {
  // The names must stay in the order of the alternatives of FData, since its index selects them.
  static const char* const Names[] = {"Empty", "Null", "Boolean", "Int64", "Double", "String", "Object", "Array"};
  return Names[FData.index()];
}

bool TValue::AsBoolean() const {
  switch (Kind()) {
    case TValueKind::Empty: return false;
    case TValueKind::Boolean: return Bool();
    case TValueKind::Integer: return Int() != 0;
    case TValueKind::Double: return Dbl() != 0.0;
    case TValueKind::String: {
      const std::string_view Text = TrimSpaces(Str());
      if (EqualFolded(Text, "TRUE")) return true;
      if (EqualFolded(Text, "FALSE")) return false;
      double D = 0;
      // Text other than true and false counts by its numeric value: "0" is False, "-2" is True,
      // and "yes" is a conversion error.
      if (TextToDouble(Text, D)) return D != 0.0;
      ConvertError(*this, "Boolean");
    }
    default: ConvertError(*this, "Boolean");
  }
}

int64_t TValue::AsInteger() const {
  if (IsInteger()) return Int();
  double D = 0;
  switch (Kind()) {
    case TValueKind::Empty: return 0;
    case TValueKind::Boolean: return Bool() ? 1 : 0;
    case TValueKind::Double: D = Dbl(); break;
    case TValueKind::String: {
      int64_t I = 0;
      // Whole numbers in text skip the double, which could not hold every 64-bit value exactly;
      // "2.5" goes on to the rounding below and gives 2.
      if (TextToInteger(Str(), I)) return I;
      if (!TextToDouble(Str(), D)) ConvertError(*this, "Int64");
      break;
    }
    default: ConvertError(*this, "Int64");
  }
  D = std::nearbyint(D);  // round half to even, as Variant conversions do
  // The upper bound is exclusive because the largest int64 is one less than 2 to the 63rd. Writing
  // the test as a negation also refuses NaN, for which both comparisons are false.
  if (!(D >= -9223372036854775808.0 && D < 9223372036854775808.0)) ConvertError(*this, "Int64");
  return static_cast<int64_t>(D);
}

double TValue::AsDouble() const {
  switch (Kind()) {
    case TValueKind::Double: return Dbl();
    case TValueKind::Integer: return static_cast<double>(Int());
    case TValueKind::Empty: return 0.0;
    case TValueKind::Boolean: return Bool() ? 1.0 : 0.0;
    case TValueKind::String: {
      double D = 0;
      if (TextToDouble(Str(), D)) return D;
      ConvertError(*this, "Double");
    }
    default: ConvertError(*this, "Double");
  }
}

std::string TValue::AsString() const {
  switch (Kind()) {
    case TValueKind::String: return Str();
    case TValueKind::Empty:
    // Null turns into empty text here, although the conversions to Boolean, number and object
    // refuse it.
    case TValueKind::Null: return std::string();
    case TValueKind::Boolean: return Bool() ? "True" : "False";
    case TValueKind::Integer: return std::to_string(Int());
    case TValueKind::Double: return FloatToText(Dbl());
    default: ConvertError(*this, "String");
  }
}

TObject* TValue::AsObject() const {
  if (IsEmpty()) return nullptr;
  if (!IsObject()) ConvertError(*this, "Object");
  const TObjectRef& Ref = Obj();
  // Nil and Empty give a null pointer that the caller must check for, while a handle whose
  // instance is gone throws.
  if (!Ref) return nullptr;
  TObject* Instance = Ref->Instance();
  if (Instance == nullptr) throw EScriptRuntimeError("Access to a freed object", "EAccessViolation");
  return Instance;
}

const TValueArray& TValue::AsArray() const {
  if (!IsArray()) ConvertError(*this, "Array");
  return *Arr();
}

TValueArray& TValue::AsArray() {
  if (!IsArray()) ConvertError(*this, "Array");
  return *Arr();
}

TValue& TValueArray::At(int64_t Index) {
  if (Index < Low || Index > High())
    throw EScriptRuntimeError("Index out of bounds (" + std::to_string(Index) + ")", "ERangeError");
  // Indexes count from Low: with Low 5, index 7 is Items[2].
  return Items[static_cast<size_t>(Index - Low)];
}

bool ValuesEqual(const TValue& Left, const TValue& Right) {
  const TValueKind A = Left.Kind(), B = Right.Kind();
  if (A == TValueKind::Integer && B == TValueKind::Integer) return Left.Int() == Right.Int();
  if (A == TValueKind::String && B == TValueKind::String) return Left.Str() == Right.Str();
  // Null equals only Null, and comparing it with anything else gives false instead of the error
  // that CompareValues raises.
  if (A == TValueKind::Null || B == TValueKind::Null) return A == B;
  const bool LeftRef = A == TValueKind::Object || A == TValueKind::Array;
  const bool RightRef = B == TValueKind::Object || B == TValueKind::Array;
  if (LeftRef || RightRef) {
    // Objects and arrays are equal only when they are the same instance; contents are not
    // compared. Empty, nil and a handle without a live instance all map to a null pointer and so
    // equal each other. A scalar on the other side is an invalid operation.
    const auto Identity = [](const TValue& V) -> const void* {
      if (V.IsObject()) return V.Obj() ? V.Obj()->Instance() : nullptr;
      if (V.IsArray()) return V.Arr().get();
      if (V.IsEmpty()) return nullptr;
      InvalidOperation();
    };
    return Identity(Left) == Identity(Right);
  }
  if (A == TValueKind::Empty && B == TValueKind::Empty) return true;
  if (A == TValueKind::Boolean && B == TValueKind::Boolean) return Left.Bool() == Right.Bool();
  if ((A == TValueKind::String && B == TValueKind::Empty) || (A == TValueKind::Empty && B == TValueKind::String))
    return Left.AsString() == Right.AsString();
  return CompareValues(Left, Right) == 0;
}

int CompareValues(const TValue& Left, const TValue& Right) {
  const auto Order = [](auto X, auto Y) { return X < Y ? -1 : (Y < X ? 1 : 0); };
  if (Left.IsInteger() && Right.IsInteger()) return Order(Left.Int(), Right.Int());
  if (Left.IsString() && Right.IsString()) {
    // Two strings compare byte by byte and case-sensitively, so "10" sorts before "9". Against the
    // integer 9 the text "10" is read as a number and is greater.
    const int C = Left.Str().compare(Right.Str());
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
  }
  if ((Left.IsString() && Right.IsEmpty()) || (Left.IsEmpty() && Right.IsString()))
    return Order(Left.AsString(), Right.AsString());
  const auto Scalar = [](const TValue& V) {
    return V.IsEmpty() || V.IsBoolean() || V.IsInteger() || V.IsDouble() || V.IsString();
  };
  if (!Scalar(Left) || !Scalar(Right)) InvalidOperation();
  const TNumber A = ToNumber(Left), B = ToNumber(Right);
  if (A.IsInteger && B.IsInteger) return Order(A.I, B.I);
  return Order(A.AsDouble(), B.AsDouble());
}

// Looser than AsBoolean: it never throws, and text is true whenever it is not empty, so "0" and
// "False" are both true here. An object counts only while its instance is alive.
bool IsTruthy(const TValue& Value) noexcept {
  switch (Value.Kind()) {
    case TValueKind::Empty:
    case TValueKind::Null: return false;
    case TValueKind::Boolean: return Value.Bool();
    case TValueKind::Integer: return Value.Int() != 0;
    case TValueKind::Double: return Value.Dbl() != 0.0 && !std::isnan(Value.Dbl());
    case TValueKind::String: return !Value.Str().empty();
    case TValueKind::Object: return Value.Obj() && Value.Obj()->Alive();
    case TValueKind::Array: return true;
  }
  return false;
}

namespace {

TValue Concatenation(const TValue& Left, const TValue& Right) {
  std::string Text = Left.AsString();
  const std::string Tail = Right.AsString();
  CheckStringLength(Text.size() + Tail.size());
  Text += Tail;
  return TValue(std::move(Text));
}

bool StrictlyEqual(const TValue& Left, const TValue& Right) {
  // Two numbers compare by value, so the integer 1 equals the double 1.0. Otherwise a difference
  // in kind settles it before ValuesEqual could convert anything.
  if (Left.IsNumber() && Right.IsNumber()) return ValuesEqual(Left, Right);
  return Left.Kind() == Right.Kind() && ValuesEqual(Left, Right);
}

}  // namespace

TValue BinaryOperation(TBinaryOp Op, const TValue& Left, const TValue& Right) {
  switch (Op) {
    case TBinaryOp::Concat: return Concatenation(Left, Right);
    case TBinaryOp::AddOrConcat:
      // One string on either side is enough to join: 1 and "2" give "12". Plain Add joins only
      // when both are strings, or one is a string and the other Empty, and otherwise calculates,
      // giving 3.
      if (Left.IsString() || Right.IsString()) return Concatenation(Left, Right);
      return Arithmetic(TBinaryOp::Add, Left, Right);
    case TBinaryOp::Quotient:
      // Two integers divide with truncation, 7 by 2 giving 3; a double on either side gives 3.5.
      if (Left.IsInteger() && Right.IsInteger()) return IntegerOperation(TBinaryOp::IntDivide, Left, Right);
      return Arithmetic(TBinaryOp::Divide, Left, Right);
    case TBinaryOp::Remainder: {
      if (Left.IsInteger() && Right.IsInteger()) return IntegerOperation(TBinaryOp::Modulo, Left, Right);
      // Needed before ToNumber, which throws on Null.
      if (Left.IsNull() || Right.IsNull()) return TValue::Null();
      const double Divisor = ToNumber(Right).AsDouble();
      if (Divisor == 0.0) throw EScriptRuntimeError("Floating point division by zero", "EZeroDivide");
      return TValue(std::fmod(ToNumber(Left).AsDouble(), Divisor));
    }
    case TBinaryOp::StrictEqual: return TValue(StrictlyEqual(Left, Right));
    case TBinaryOp::StrictNotEqual: return TValue(!StrictlyEqual(Left, Right));
    case TBinaryOp::Add:
      if (Left.IsString() && (Right.IsString() || Right.IsEmpty())) {
        CheckStringLength(Left.Str().size() + Right.AsString().size());
        return TValue(Left.Str() + Right.AsString());
      }
      if (Left.IsEmpty() && Right.IsString()) return Right;
      [[fallthrough]];
    case TBinaryOp::Subtract:
    case TBinaryOp::Multiply:
    case TBinaryOp::Divide: return Arithmetic(Op, Left, Right);
    case TBinaryOp::IntDivide:
    case TBinaryOp::Modulo:
    case TBinaryOp::And:
    case TBinaryOp::Or:
    case TBinaryOp::Xor:
    case TBinaryOp::Shl:
    case TBinaryOp::Shr: return IntegerOperation(Op, Left, Right);
    case TBinaryOp::Equal: return TValue(ValuesEqual(Left, Right));
    case TBinaryOp::NotEqual: return TValue(!ValuesEqual(Left, Right));
    case TBinaryOp::Less: return TValue(CompareValues(Left, Right) < 0);
    case TBinaryOp::LessEqual: return TValue(CompareValues(Left, Right) <= 0);
    case TBinaryOp::Greater: return TValue(CompareValues(Left, Right) > 0);
    case TBinaryOp::GreaterEqual: return TValue(CompareValues(Left, Right) >= 0);
  }
  InvalidOperation();
}

TValue UnaryOperation(TUnaryOp Op, const TValue& Operand) {
  // These two come before the Null check because they must yield a Boolean even for Null; the
  // operators below pass Null through.
  if (Op == TUnaryOp::Truth) return TValue(IsTruthy(Operand));
  if (Op == TUnaryOp::LogicalNot) return TValue(!IsTruthy(Operand));
  if (Operand.IsNull()) return Operand;
  if (Op == TUnaryOp::Not) {
    if (Operand.IsBoolean()) return TValue(!Operand.Bool());
    // On numbers this inverts the bits: not 5 gives -6.
    return TValue(~Operand.AsInteger());
  }
  const TNumber N = ToNumber(Operand);
  if (Op == TUnaryOp::Plus) return N.IsInteger ? TValue(N.I) : TValue(N.D);
  return N.IsInteger ? TValue(Wrap(0 - static_cast<uint64_t>(N.I))) : TValue(-N.D);
}

std::string FloatToText(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  char Buffer[40];
  // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. The longest
  // result, with sign, point and a three-digit exponent, is 22 characters and fits the buffer.
  std::snprintf(Buffer, sizeof Buffer, "%.15G", Value);
  std::string Text(Buffer);
  const size_t E = Text.find('E');
  if (E == std::string::npos) return Text;
  // "1.5E+07" -> "1.5E7", "1E-05" -> "1E-5"
  std::string Exponent = Text.substr(E + 1);
  const bool Negative = !Exponent.empty() && Exponent[0] == '-';
  if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-')) Exponent.erase(0, 1);
  // Leading zeros go, but the last digit is always kept: "05" becomes "5", while "20" is
  // unchanged. If the exponent were all zeros, find_first_not_of would return npos and min would
  // cap it.
  Exponent.erase(0, std::min(Exponent.find_first_not_of('0'), Exponent.size() - 1));
  return Text.substr(0, E + 1) + (Negative ? "-" : "") + Exponent;
}

bool TextToInteger(std::string_view Text, int64_t& Value) {
  Text = TrimSpaces(Text);
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  if (!Text.empty() && Text[0] == '$') {
    Base = 16;
    Text.remove_prefix(1);
  } else if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  }
  if (Text.empty()) return false;
  uint64_t Magnitude = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
  // The whole text must be used up: "12a" stops at the letter and fails. A second sign fails too,
  // because an unsigned from_chars accepts none.
  if (Error != std::errc() || End != Text.data() + Text.size()) return false;
  // Hexadecimal may spell any 64-bit pattern; decimal must fit the signed range.
  if (Base == 10 && Magnitude > (Negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1)) return false;
  // Negation happens in unsigned arithmetic so that "-9223372036854775808", whose magnitude has no
  // positive int64, comes out right. "$FFFFFFFFFFFFFFFF" wraps to -1.
  Value = Negative ? Wrap(0 - Magnitude) : Wrap(Magnitude);
  return true;
}

bool TextToDouble(std::string_view Text, double& Value) {
  Text = TrimSpaces(Text);
  if (!Text.empty() && Text[0] == '+') Text.remove_prefix(1);
  // from_chars would also accept "inf" and "nan"; requiring a digit or a point at the end keeps
  // these words out, while "5." still passes.
  if (Text.empty() || !(std::isdigit(static_cast<unsigned char>(Text.back())) || Text.back() == '.')) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value,
                                            std::chars_format::general);
  // Value means something only when the result is true: for "1x5" the leading 1 has already been
  // written to it.
  return Error == std::errc() && End == Text.data() + Text.size();
}

}  // namespace corvane::script
