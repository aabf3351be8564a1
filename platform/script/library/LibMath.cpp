// Number functions.
#include <cmath>
#include <random>

#include "platform/script/Errors.h"
#include "platform/script/library/LibraryUnits.h"

namespace corvane::script::library {

namespace {

// One generator per thread: scripts on different threads never share its state.
std::mt19937_64& Generator() {
  // Seeded on a thread's first use, so random numbers already differ between runs without a call
  // to Randomize.
  thread_local std::mt19937_64 Instance{std::random_device{}()};
  return Instance;
}

int64_t RoundToInteger(double Value) {
  const double Rounded = std::nearbyint(Value);  // half to even, as Round does
  // Casting a double outside int64 is undefined, so the range is tested first. The upper bound is
  // exclusive because 2^63 itself does not fit. Written as a negated "in range", the test also
  // catches NaN, for which both comparisons are false.
  if (!(Rounded >= -9223372036854775808.0 && Rounded < 9223372036854775808.0))
    throw EScriptRuntimeError("Invalid floating point operation", "EInvalidOp");
  return static_cast<int64_t>(Rounded);
}

// Only NaN is refused; infinities pass. So Ln(-1) and Sqrt(-1) raise an error, while Ln(0) returns
// minus infinity.
double Checked(double Value) {
  if (std::isnan(Value)) throw EScriptRuntimeError("Invalid floating point operation", "EInvalidOp");
  return Value;
}

}  // namespace

// Each entry pairs a Pascal declaration with a handler that reads its arguments by position. The
// accessor has to follow the declared type: Dbl for Extended and Int for Int64, while handlers of
// a Variant look at the value's type or use the general operations.
void RegisterMath(TScriptRegistry& U) {
  U.AddConst("Pi", "Double", TValue(3.14159265358979323846));
  // The 32-bit maximum, although script integers are held in 64 bits.
  U.AddConst("MaxInt", "Integer", TValue(int64_t{2147483647}));

  U.AddMethod("function Abs(X: Variant): Variant", [](const std::string&, TArgs A) {
    if (A[0].IsInteger()) {
      const int64_t V = A[0].Int();
      // Negated as unsigned, because the lowest int64 has no positive counterpart. It wraps back
      // to itself here instead of overflowing.
      return TValue(V < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(V)) : V);
    }
    return TValue(std::fabs(A[0].AsDouble()));
  });
  U.AddMethod("function Sqr(X: Variant): Variant", [](const std::string&, TArgs A) {
    // Goes through the script's own multiplication, so Sqr(X) gives the same result and type as X
    // * X.
    return BinaryOperation(TBinaryOp::Multiply, A[0], A[0]);
  });
  // For -2.7, Round and Floor give -3, Trunc and Ceil give -2.
  U.AddMethod("function Round(X: Extended): Int64", [](const std::string&, TArgs A) { return TValue(RoundToInteger(A[0].Dbl())); });
  U.AddMethod("function Trunc(X: Extended): Int64",
              [](const std::string&, TArgs A) { return TValue(RoundToInteger(std::trunc(A[0].Dbl()))); });
  U.AddMethod("function Ceil(X: Extended): Int64",
              [](const std::string&, TArgs A) { return TValue(RoundToInteger(std::ceil(A[0].Dbl()))); });
  U.AddMethod("function Floor(X: Extended): Int64",
              [](const std::string&, TArgs A) { return TValue(RoundToInteger(std::floor(A[0].Dbl()))); });
  // The result stays a floating point number, so unlike Trunc it has no range limit.
  U.AddMethod("function Int(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(std::trunc(A[0].Dbl())); });
  // The fraction keeps the sign of X: -2.75 gives -0.75.
  U.AddMethod("function Frac(X: Extended): Extended",
              [](const std::string&, TArgs A) { return TValue(A[0].Dbl() - std::trunc(A[0].Dbl())); });
  U.AddMethod("function Sqrt(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(Checked(std::sqrt(A[0].Dbl()))); });
  U.AddMethod("function Sin(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(std::sin(A[0].Dbl())); });
  U.AddMethod("function Cos(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(std::cos(A[0].Dbl())); });
  U.AddMethod("function ArcTan(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(std::atan(A[0].Dbl())); });
  U.AddMethod("function Exp(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(std::exp(A[0].Dbl())); });
  U.AddMethod("function Ln(X: Extended): Extended", [](const std::string&, TArgs A) { return TValue(Checked(std::log(A[0].Dbl()))); });
  U.AddMethod("function Power(Base, Exponent: Extended): Extended",
              [](const std::string&, TArgs A) { return TValue(Checked(std::pow(A[0].Dbl(), A[1].Dbl()))); });
  // The low bit also works for negative numbers in two's complement: -3 is odd.
  U.AddMethod("function Odd(X: Int64): Boolean", [](const std::string&, TArgs A) { return TValue((A[0].Int() & 1) != 0); });
  // The second argument is returned only if it is strictly smaller, so on a tie the first one
  // comes back. Max keeps the same rule.
  U.AddMethod("function Min(A, B: Variant): Variant",
              [](const std::string&, TArgs A) { return CompareValues(A[1], A[0]) < 0 ? A[1] : A[0]; });
  U.AddMethod("function Max(A, B: Variant): Variant",
              [](const std::string&, TArgs A) { return CompareValues(A[1], A[0]) > 0 ? A[1] : A[0]; });
  U.AddMethod("procedure Randomize", [](const std::string&, TArgs) {
    // Reseeds the calling thread's generator only.
    Generator().seed(std::random_device{}());
    return TValue();
  });
  // Random: a Double in [0, 1); Random(N): an integer in [0, N).
  U.AddMethod("function Random(Range: Variant = Unassigned): Variant", [](const std::string&, TArgs A) {
    // The default Unassigned arrives as an empty value, which is how a call without an argument is
    // told from Random(0).
    if (A[0].IsEmpty()) return TValue(std::uniform_real_distribution<double>(0.0, 1.0)(Generator()));
    const int64_t Range = A[0].AsInteger();
    // The distribution needs a lower bound no greater than its upper one, so a range of zero or
    // less returns 0 without drawing a number.
    if (Range <= 0) return TValue(int64_t{0});
    return TValue(std::uniform_int_distribution<int64_t>(0, Range - 1)(Generator()));
  });
  // Inc and Dec: the Pascal front end compiles them in place; these serve other callers.
  U.AddMethod("procedure Inc(var X: Variant; N: Integer = 1)", [](const std::string&, TArgs A) {
    // X is a var parameter, so the result is handed back by assigning to its argument slot.
    A[0] = BinaryOperation(TBinaryOp::Add, A[0], A[1]);
    return TValue();
  });
  U.AddMethod("procedure Dec(var X: Variant; N: Integer = 1)", [](const std::string&, TArgs A) {
    A[0] = BinaryOperation(TBinaryOp::Subtract, A[0], A[1]);
    return TValue();
  });
  U.AddMethod("function Succ(X: Int64): Int64", [](const std::string&, TArgs A) {
    // Added as unsigned so that the highest int64 wraps to the lowest; the signed addition would
    // be undefined. Pred wraps the other way for the same reason.
    return TValue(static_cast<int64_t>(static_cast<uint64_t>(A[0].Int()) + 1));
  });
  U.AddMethod("function Pred(X: Int64): Int64", [](const std::string&, TArgs A) {
    return TValue(static_cast<int64_t>(static_cast<uint64_t>(A[0].Int()) - 1));
  });
}

}  // namespace corvane::script::library
