// Big-number routines against results computed independently with Python's integers
// (data/bignum_cases.txt, written by data/gen_bignum.py), from one word to beyond 4096 bits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BigNumTestUtil.h"
#include "crypto/primitives/MathModular.h"

namespace corvane::crypto {
namespace {

using testutil::Num;
using testutil::Text;

// One line of the data file: the operation name, then the operands followed by the expected
// results, kept as text until RunCase converts them.
struct Case {
  std::string Op;
  std::vector<std::string> Values;
};

std::vector<Case> LoadCases() {
  // A file that cannot be opened gives an empty list, which the minimum count in the test turns
  // into a failure.
  std::ifstream In(std::string(CORVANE_TEST_DATA_DIR) + "/bignum_cases.txt");
  std::vector<Case> Cases;
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Words(Line);
    Case C;
    // Splitting on white space lets the number of values vary with the operation. A blank line
    // yields an empty name, which RunCase reports as unknown.
    Words >> C.Op;
    for (std::string V; Words >> V;) C.Values.push_back(V);
    Cases.push_back(std::move(C));
  }
  return Cases;
}

// Shift counts are hexadecimal like the other values, so "10" means 16 bits.
uint32_t SmallValue(const std::string& Hex) { return static_cast<uint32_t>(std::stoul(Hex, nullptr, 16)); }

// Runs one case; returns the failure text or an empty string.
std::string RunCase(const Case& C) {
  const auto& V = C.Values;
  // A match gives an empty string, so the results of several checks can be joined and all
  // mismatches appear in one message.
  auto Expect = [](const std::string& What, const TLInt& Got, const std::string& Want) {
    return Text(Got) == Want ? std::string() : What + ": got " + Text(Got) + ", want " + Want + "\n";
  };
  TLInt R;
  TLInt Q;
  if (C.Op == "add" || C.Op == "sub") {
    const TLInt A = Num(V[0]);
    const TLInt B = Num(V[1]);
    (C.Op == "add" ? LIntAdd : LIntSub)(A, B, R);
    std::string Failure = Expect(C.Op, R, V[2]);
    // A routine that overwrote a word of its first operand before reading it would fail here,
    // though the call with a separate result passes.
    TLInt InPlace = A;  // the result record may be the first operand
    (C.Op == "add" ? LIntAdd : LIntSub)(InPlace, B, InPlace);
    return Failure + Expect(C.Op + " in place", InPlace, V[2]);
  }
  if (C.Op == "mul") {
    LIntMul(Num(V[0]), Num(V[1]), R);
    return Expect("mul", R, V[2]);
  }
  if (C.Op == "divmod") {
    LIntDivMod(Num(V[0]), Num(V[1]), Q, R);
    return Expect("quotient", Q, V[2]) + Expect("remainder", R, V[3]);
  }
  if (C.Op == "mod") {
    // The two reduction routines work on the same operands and must agree with one expected value.
    TLInt R2;
    LIntMod(Num(V[0]), Num(V[1]), R);
    LIntModBitwise(Num(V[0]), Num(V[1]), R2);
    return Expect("mod", R, V[2]) + Expect("mod bitwise", R2, V[2]);
  }
  if (C.Op == "shl" || C.Op == "shr") {
    const int Bits = static_cast<int>(SmallValue(V[1]));
    // The in-place form changes its argument, so it gets a copy of its own, and the other form
    // starts from the original value again.
    TLInt InPlace = Num(V[0]);
    (C.Op == "shl" ? LIntShiftLeft : LIntShiftRight)(InPlace, Bits);
    (C.Op == "shl" ? LIntShiftLeftTo : LIntShiftRightTo)(Num(V[0]), R, Bits);
    return Expect(C.Op, InPlace, V[2]) + Expect(C.Op + " to", R, V[2]);
  }
  if (C.Op == "modpow") {
    LIntModPower(Num(V[0]), Num(V[1]), Num(V[2]), R);
    return Expect("modpow", R, V[3]);
  }
  if (C.Op == "inverse") {
    TLInt G;
    LIntExtendedGCD(Num(V[0]), Num(V[1]), G, R);
    // TLInt(R) copies the coefficient, so the reduction does not read from the record that it is
    // writing.
    LIntMod(TLInt(R), Num(V[1]), R);  // the coefficient may exceed the modulus
    return Expect("gcd", G, "1") + Expect("inverse", R, V[2]);
  }
  if (C.Op == "gcd") {
    const TLInt A = Num(V[0]);
    const TLInt B = Num(V[1]);
    TLInt G;
    LIntExtendedGCD(A, B, G, R);
    // C * A = G (mod B)
    TLInt Product;
    TLInt Left;
    TLInt Right;
    // Valid coefficients differ by multiples of B / G, so the congruence is checked instead of a
    // fixed value. G is reduced too, because it can equal B: for A = 6 and B = 3 both sides are 0.
    LIntMul(R, A, Product);
    LIntMod(Product, B, Left);
    LIntMod(G, B, Right);
    return Expect("gcd", G, V[2]) + Expect("coefficient", Left, Text(Right));
  }
  // A misspelt operation counts as a failure instead of being skipped.
  return "unknown operation " + C.Op + "\n";
}

TEST(MathTable, AgreesWithIndependentResults) {
  const std::vector<Case> Cases = LoadCases();
  ASSERT_GE(Cases.size(), 250u);
  for (size_t I = 0; I < Cases.size(); ++I) {
    // LoadCases stores one case per line, blank lines included, so I + 1 is the line number in the
    // data file.
    SCOPED_TRACE("line " + std::to_string(I + 1) + ": " + Cases[I].Op);
    EXPECT_EQ(RunCase(Cases[I]), "");
  }
}

}  // namespace
}  // namespace corvane::crypto
