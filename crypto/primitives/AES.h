// AES (FIPS 197) for 128-, 192- and 256-bit keys as plain routines over caller-owned schedules.
//
// Word convention, relied on by every cipher layer above: a 16-byte block (and a key) is handled
// as 32-bit words loaded little-endian from consecutive 4-byte groups, so word i is column i of
// the FIPS 197 state with its row-0 byte in the low 8 bits. Round key j is schedule words
// 4j..4j+3; in little-endian memory the schedule bytes are the FIPS 197 expanded key in order.
//
// Nothing here checks its arguments or raises. Expand a key once; for decryption turn the copy
// into the decryption schedule exactly once (twice, or none, silently gives wrong results).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace corvane::crypto {

using TAESBuffer = std::array<uint8_t, 16>;
using TAESExpandedKey128 = std::array<uint32_t, 44>;
// The cipher reads words 0..51; 52 and 53 are filled by the expansion and never read.
using TAESExpandedKey192 = std::array<uint32_t, 54>;
// The cipher reads words 0..59; 60..63 are filled by the expansion and never read.
using TAESExpandedKey256 = std::array<uint32_t, 64>;

void AESExpandKey128(std::span<const uint8_t, 16> Key, TAESExpandedKey128& ExpandedKey);
void AESExpandKey192(std::span<const uint8_t, 24> Key, TAESExpandedKey192& ExpandedKey);
void AESExpandKey256(std::span<const uint8_t, 32> Key, TAESExpandedKey256& ExpandedKey);

// Encryption schedule -> decryption schedule, in place: InvMixColumns on round keys 1..Nr-1.
void AESPrepareDecryptionKey128(TAESExpandedKey128& ExpandedKey);
void AESPrepareDecryptionKey192(TAESExpandedKey192& ExpandedKey);
void AESPrepareDecryptionKey256(TAESExpandedKey256& ExpandedKey);

// Encrypt the block held in B0..B3 in place, with an encryption schedule.
void AESEncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey128& Key);
void AESEncryptBlock192(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey192& Key);
void AESEncryptBlock256(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey256& Key);

// Decrypt the block held in B0..B3 in place, with a decryption schedule.
void AESDecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey128& Key);
void AESDecryptBlock192(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey192& Key);
void AESDecryptBlock256(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey256& Key);

void AESBufferToWords(const TAESBuffer& Buffer, uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3);
void AESWordsToBuffer(uint32_t B0, uint32_t B1, uint32_t B2, uint32_t B3, TAESBuffer& Buffer);

// InBuf and OutBuf may be the same buffer.
void AESEncryptBuffer128(const TAESBuffer& InBuf, const TAESExpandedKey128& Key, TAESBuffer& OutBuf);

// The table-driven block routines over Rounds rounds (10, 12 or 14). The public routines use the
// AES-NI path instead when the processor has one; these stay so the two can be checked against
// each other.
namespace aesportable {
void EncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);
void DecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);
}  // namespace aesportable

}  // namespace corvane::crypto
