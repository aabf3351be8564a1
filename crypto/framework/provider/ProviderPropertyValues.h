// How integers, Booleans and 64-bit numbers travel inside provider property values, and the
// operation-code sets that decide whether an operation needs a key.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"

namespace corvane::crypto {

// 4 bytes big-endian; any other length reads as Default.
int32_t PropertyBufferToInteger(std::span<const uint8_t> Value, int32_t Default);
platform::ByteArray IntegerToPropertyBuffer(int32_t Value);

// One byte 0x01 or 0x00; anything else reads as Default.
bool PropertyBufferToBoolean(std::span<const uint8_t> Value, bool Default);
platform::ByteArray BooleanToPropertyBuffer(bool Value);

// Big-endian bytes folded into 32 bits: one to four bytes read as they are, the empty value
// as 0, and the 8-byte form of Int64ToPropertyBuffer as its low 32 bits.
uint32_t PropertyBufferToCardinal(std::span<const uint8_t> Value);
// 8 bytes big-endian; 0 and negative values give eight zero bytes.
platform::ByteArray Int64ToPropertyBuffer(int64_t Value);

// Membership of an operation code (OP_*) in the three classifications that providers apply
// when asked whether they support an operation; codes above 15 are in none.
bool OperationNeedsKey(uint32_t Operation);
bool OperationNeedsSecretKey(uint32_t Operation);
bool OperationIsAlgorithmIndependent(uint32_t Operation);

// Effective RC2 key bits of the version INTEGER of RC2-CBC parameters (its content bytes),
// by the inverse version table of RFC 2268; only the last byte counts.
int32_t RC2ParameterVersionToKeyBits(std::span<const uint8_t> Version);

// The IV (and, for RC2, the effective key bits; 0 when not given) of a cipher's DER algorithm
// parameters. False when the parameters are not understood; RC4 takes none. The IV is set
// only when one was found.
bool ReadSymmetricCipherParameters(std::span<const uint8_t> AlgOID, std::span<const uint8_t> AlgParams,
                                   int32_t& EffectiveKeyBits, platform::ByteArray& IV);

}  // namespace corvane::crypto
