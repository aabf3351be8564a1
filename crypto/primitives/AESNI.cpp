// AES rounds with the x86 AES instructions, compiled for them per function so the rest of the
// build needs no special flags; other processors report the path as unavailable.
#include "crypto/primitives/AESNI.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVANE_HAVE_AESNI 1
#endif

namespace corvane::crypto {

#ifdef CORVANE_HAVE_AESNI

bool AESNIAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
}

namespace {
__attribute__((target("sse2"))) inline __m128i RoundKey(const uint32_t* Schedule, int Round) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Schedule + 4 * Round));
}
}  // namespace

__attribute__((target("aes,sse2"))) void AESNIEncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule,
                                                           int Rounds) {
  __m128i S = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block)), RoundKey(Schedule, 0));
  for (int R = 1; R < Rounds; ++R) S = _mm_aesenc_si128(S, RoundKey(Schedule, R));
  S = _mm_aesenclast_si128(S, RoundKey(Schedule, Rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Block), S);
}

__attribute__((target("aes,sse2"))) void AESNIDecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule,
                                                           int Rounds) {
  __m128i S = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block)), RoundKey(Schedule, Rounds));
  for (int R = Rounds - 1; R > 0; --R) S = _mm_aesdec_si128(S, RoundKey(Schedule, R));
  S = _mm_aesdeclast_si128(S, RoundKey(Schedule, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Block), S);
}

#else

bool AESNIAvailable() { return false; }
void AESNIEncryptBlock(uint32_t (&)[4], const uint32_t*, int) {}
void AESNIDecryptBlock(uint32_t (&)[4], const uint32_t*, int) {}

#endif

}  // namespace corvane::crypto
