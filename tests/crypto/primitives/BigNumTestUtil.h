// Helpers for the big-number tests: records from hexadecimal text and their values as
// canonical text (upper case, no leading zeros, "-" only for a non-zero negative).
#pragma once

#include <string>
#include <string_view>

#include "crypto/primitives/Math.h"

namespace corvane::crypto::testutil {

inline TLInt Num(std::string_view Hex) {
  TLInt X;
  LIntFromHex(X, Hex);
  LIntTrim(X);
  if (X.Length == 0) LIntSetZero(X);
  return X;
}

inline TLInt Num(uint32_t Value) {
  TLInt X;
  X.Digits[0] = Value;
  return X;
}

inline std::string Text(const TLInt& X) {
  std::string Hex = LIntToHex(X);
  const bool Negative = !Hex.empty() && Hex[0] == '-';
  if (Negative) Hex.erase(0, 1);
  const size_t First = Hex.find_first_not_of('0');
  if (First == std::string::npos) return "0";
  return (Negative ? "-" : "") + Hex.substr(First);
}

}  // namespace corvane::crypto::testutil
