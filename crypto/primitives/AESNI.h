// The AES-NI block routines behind the AES unit's run-time CPU check. They take the same
// schedules as the table-driven routines: the instructions expect the FIPS 197 round-key bytes,
// which is what the little-endian word schedule is in memory, and AESDEC expects exactly the
// InvMixColumns-prepared decryption schedule.
#pragma once

#include <cstdint>

namespace corvane::crypto {

// True when the processor executes the AES instructions.
bool AESNIAvailable();

// Rounds is 10, 12 or 14; only to be called when AESNIAvailable() is true.
void AESNIEncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);
void AESNIDecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds);

}  // namespace corvane::crypto
