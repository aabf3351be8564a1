#include "crypto/primitives/CRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::crypto {
namespace {

TEST(CRC32, CheckValues) {
  const std::string Digits = "123456789";
  // The standard CRC-32: start from all ones and invert.
  EXPECT_EQ(CRC32Update(Digits.data(), 9, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
  // The register as the built-in CRC-32 hash reports it: from 0, not inverted.
  EXPECT_EQ(CRC32Update(Digits.data(), 9, 0), 0x2DFD2D88u);
  EXPECT_EQ(CRC32Update(Digits.data(), 0, 0x12345678u), 0x12345678u);
}

TEST(CRC32, RegisterCarriesAcrossCalls) {
  const std::string Text = "The quick brown fox jumps over the lazy dog";
  const uint32_t Whole = CRC32Update(Text.data(), uint32_t(Text.size()), 0xFFFFFFFFu);
  EXPECT_EQ(Whole ^ 0xFFFFFFFFu, 0x414FA339u);
  uint32_t Crc = 0xFFFFFFFFu;
  for (char C : Text) Crc = CRC32Update(&C, 1, Crc);
  EXPECT_EQ(Crc, Whole);
}

}  // namespace
}  // namespace corvane::crypto
