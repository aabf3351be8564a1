// GHASH (SP 800-38D) with carry-less multiplication, and AES-GCM's payload pass with the CTR
// keystream and GHASH computed in one loop, eight blocks at a time, over the precomputed powers
// H^1..H^8. Behind the run-time CPU check (CPUFeatures.h); the portable GHASH is the bit-serial
// product of the GCM unit.
//
// Y (the GHASH accumulator), H and the counter block are 16-byte blocks in the standard's
// byte order. In and Out may be the same memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/primitives/AESNI.h"

namespace corvane::crypto {

// True when GHASH and the stitched AES-GCM routines may run (AES-NI and PCLMULQDQ).
bool GCMCLMULAvailable();

// H^1..H^8 in the byte order the instructions work in.
struct alignas(16) TGHASHPowers {
  uint8_t Power[8][16];
};

// The following only when GCMCLMULAvailable() is true.
void GHASHCLMULPrepare(const uint8_t* H, TGHASHPowers& Powers);
// Y := GHASH of Blocks whole blocks of Data, continuing from Y.
void GHASHCLMUL(const TGHASHPowers& Powers, uint8_t* Y, const uint8_t* Data, size_t Blocks);
// Out := In xor E(counter) with inc32 steps; GHASH runs over the ciphertext (Out when
// encrypting, In when decrypting). Counter is left at the next unused value.
void AESNIGCMEncrypt(const TAESNIKey& Key, const TGHASHPowers& Powers, uint8_t* Y, uint8_t* Counter,
                     const uint8_t* In, uint8_t* Out, size_t Blocks);
void AESNIGCMDecrypt(const TAESNIKey& Key, const TGHASHPowers& Powers, uint8_t* Y, uint8_t* Counter,
                     const uint8_t* In, uint8_t* Out, size_t Blocks);

}  // namespace corvane::crypto
