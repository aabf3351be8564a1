// The Montgomery kernel on x86-64 processors with BMI2 and ADX: its row (T += A * b) runs two
// independent carry chains, ADCX for the words of T and ADOX for the high halves of the
// products, so that MULX never waits for a carry. The loops step with LEA and JRCXZ, which
// leave both flags alone. Sizes in whole blocks of eight limbs go to the block routines
// (MontgomeryBlocksADX.h), which keep eight rows' words in registers. Other processors report
// the kernel as unavailable.
#include "crypto/primitives/MontgomeryKernel.h"

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/MathWords.h"
#include "crypto/primitives/MontgomeryBlocksADX.h"

namespace corvane::crypto::montgomery {

#if defined(__x86_64__)

namespace {

// One word of a row: T[Off] += A[Off] * rdx + the high half in HighIn (ADCX adds T's word,
// ADOX the high half); the new high half goes to HighOut.
#define CORVANE_ROW_STEP(Off, HighIn, HighOut)   \
  "mulx " #Off "(%[a]), %%rax, %%" HighOut "\n\t" \
  "adcx " #Off "(%[t]), %%rax\n\t"                \
  "adox %%" HighIn ", %%rax\n\t"                  \
  "mov %%rax, " #Off "(%[t])\n\t"

struct TADXRows {
  using Word = TLimb;

  // T[0 .. Count) += A[0 .. Count) * B: blocks of eight words, then single words.
  static TLimb MulAddRow(TLimb* T, const TLimb* A, int Count, TLimb B) {
    TLimb Carry;
    const unsigned long Blocks = static_cast<unsigned long>(Count) / 8;
    const unsigned long Rest = static_cast<unsigned long>(Count) % 8;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n\t"  // r8: the high half carried to the next word
        "mov %[blocks], %%rcx\n\t"
        "test %%rcx, %%rcx\n\t"  // clears CF and OF
        "jz 2f\n"
        "1:\n\t"
        CORVANE_ROW_STEP(0, "r8", "r9")
        CORVANE_ROW_STEP(8, "r9", "r8")
        CORVANE_ROW_STEP(16, "r8", "r9")
        CORVANE_ROW_STEP(24, "r9", "r8")
        CORVANE_ROW_STEP(32, "r8", "r9")
        CORVANE_ROW_STEP(40, "r9", "r8")
        CORVANE_ROW_STEP(48, "r8", "r9")
        CORVANE_ROW_STEP(56, "r9", "r8")
        "lea 64(%[a]), %[a]\n\t"
        "lea 64(%[t]), %[t]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "mov %[rest], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        CORVANE_ROW_STEP(0, "r8", "r9")
        "mov %%r9, %%r8\n\t"
        "lea 8(%[a]), %[a]\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t"
        "mov $0, %%eax\n\t"  // both pending carries join the last high half; it cannot overflow
        "adcx %%rax, %%r8\n\t"
        "adox %%rax, %%r8\n\t"
        "mov %%r8, %[carry]\n\t"
        : [carry] "=r"(Carry), [a] "+r"(A), [t] "+r"(T)
        : [blocks] "r"(Blocks), [rest] "r"(Rest), "d"(B)
        : "rax", "rcx", "r8", "r9", "cc", "memory");
    return Carry;
  }

  // T[0 .. 2 Count) := 2 T + the squares of A's words: ADCX doubles T word by word (T + T +
  // carry), ADOX adds the squares. Count is at least 1.
  static void DoubleAddSquares(TLimb* T, const TLimb* A, int Count) {
    __asm__ volatile(
        "mov %[count], %%rcx\n\t"
        "xor %%eax, %%eax\n"  // clears CF and OF
        "1:\n\t"
        "mov (%[a]), %%rdx\n\t"
        "mulx %%rdx, %%r8, %%r9\n\t"
        "mov (%[t]), %%r10\n\t"
        "mov 8(%[t]), %%r11\n\t"
        "adcx %%r10, %%r10\n\t"
        "adcx %%r11, %%r11\n\t"
        "adox %%r8, %%r10\n\t"
        "adox %%r9, %%r11\n\t"
        "mov %%r10, (%[t])\n\t"
        "mov %%r11, 8(%[t])\n\t"
        "lea 8(%[a]), %[a]\n\t"
        "lea 16(%[t]), %[t]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        : [a] "+r"(A), [t] "+r"(T)
        : [count] "r"(static_cast<unsigned long>(Count))
        : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
  }
};

#undef CORVANE_ROW_STEP

void ADXMul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K) {
  if (blocks::Fits(K)) return blocks::Mul(Out, A, B, N, NInv, K);
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomeryMulWords<TADXRows>(A, B, N, NInv, K, Scratch, Out);
}

void ADXSquare(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K) {
  if (blocks::Fits(K)) return blocks::Square(Out, A, N, NInv, K);
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomerySquareWords<TADXRows>(A, N, NInv, K, Scratch, Out);
}

constexpr TMontgomeryKernel ADX = {"bmi2-adx", ADXMul, ADXSquare};

}  // namespace

const TMontgomeryKernel* ADXKernel() { return cpu::Has(cpu::ADX) ? &ADX : nullptr; }

#else

const TMontgomeryKernel* ADXKernel() { return nullptr; }

#endif

}  // namespace corvane::crypto::montgomery
