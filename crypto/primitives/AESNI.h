// The AES-NI routines behind the run-time CPU check (CPUFeatures.h). They take the same
// schedules as the table-driven routines: the instructions expect the FIPS 197 round-key bytes,
// which is what the little-endian word schedule is in memory, and AESDEC expects exactly the
// InvMixColumns-prepared decryption schedule.
//
// The bulk routines run whole 16-byte blocks of the classic modes with eight blocks in flight
// (CBC encryption, being a chain, one at a time) and the round keys held in registers. In and
// Out may be the same memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::crypto {

// True when the processor executes the AES instructions and they are allowed.
bool AESNIAvailable();

// A schedule as the bulk routines read it; Rounds is 10, 12 or 14.
struct TAESNIKey {
  const uint32_t* Schedule = nullptr;
  int Rounds = 0;
};

// How a counter block steps: the whole block as one big- or little-endian number, or only its
// last four bytes as a big-endian number modulo 2^32 (GCM's inc32).
enum class TCounterStep : uint8_t { BigEndian128, LittleEndian128, BigEndian32 };

// Only to be called when AESNIAvailable() is true.
// The encryption schedules of AESExpandKey128 and AESExpandKey256, word for word.
void AESNIExpandKey128(const uint8_t* Key, uint32_t* Schedule);
void AESNIExpandKey256(const uint8_t* Key, uint32_t* Schedule);
void AESNIEncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);
void AESNIDecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);

void AESNIEncryptECB(const TAESNIKey& Key, const uint8_t* In, uint8_t* Out, size_t Blocks);
void AESNIDecryptECB(const TAESNIKey& Key, const uint8_t* In, uint8_t* Out, size_t Blocks);
// Vector is the 16-byte chaining value, updated for the next call.
void AESNIEncryptCBC(const TAESNIKey& Key, uint8_t* Vector, const uint8_t* In, uint8_t* Out, size_t Blocks);
void AESNIDecryptCBC(const TAESNIKey& Key, uint8_t* Vector, const uint8_t* In, uint8_t* Out, size_t Blocks);
// Out := In xor E(counter), counter stepped after each block; Counter is the 16-byte counter
// block, left at the next unused value.
void AESNIProcessCTR(const TAESNIKey& Key, uint8_t* Counter, TCounterStep Step, const uint8_t* In, uint8_t* Out,
                     size_t Blocks);

}  // namespace corvane::crypto
