// The Montgomery kernel on x86-64 processors with BMI2 and ADX: its row (T += A * b) runs two
// independent carry chains, ADCX for the words of T and ADOX for the high halves of the
// products, so that MULX never waits for a carry. The loop steps with LEA and JRCXZ, which
// leave both flags alone. Other processors report the kernel as unavailable.
#include "crypto/primitives/MontgomeryKernel.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "crypto/primitives/MathWords.h"

namespace corvane::crypto::montgomery {

#if defined(__x86_64__)

namespace {

struct TADXRows {
  using Word = TLimb;

  static TLimb MulAddRow(TLimb* T, const TLimb* A, int Count, TLimb B) {
    TLimb Carry;
    const unsigned long Blocks = static_cast<unsigned long>(Count) / 4;
    const unsigned long Rest = static_cast<unsigned long>(Count) % 4;
    __asm__ volatile(
        "mov %[blocks], %%rcx\n\t"
        "xor %%r8d, %%r8d\n\t"  // r8: the high half carried to the next word; clears CF and OF
        "jrcxz 2f\n"
        "1:\n\t"
        "mulx (%[a]), %%rax, %%r9\n\t"
        "adcx (%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "mov %%rax, (%[t])\n\t"
        "mulx 8(%[a]), %%rax, %%r8\n\t"
        "adcx 8(%[t]), %%rax\n\t"
        "adox %%r9, %%rax\n\t"
        "mov %%rax, 8(%[t])\n\t"
        "mulx 16(%[a]), %%rax, %%r9\n\t"
        "adcx 16(%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "mov %%rax, 16(%[t])\n\t"
        "mulx 24(%[a]), %%rax, %%r8\n\t"
        "adcx 24(%[t]), %%rax\n\t"
        "adox %%r9, %%rax\n\t"
        "mov %%rax, 24(%[t])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[t]), %[t]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "mov %[rest], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        "mulx (%[a]), %%rax, %%r9\n\t"
        "adcx (%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "mov %%rax, (%[t])\n\t"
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
};

void ADXMul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomeryMulWords<TADXRows>(A, B, N, NInv, K, Scratch, Out);
}

void ADXSquare(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomerySquareWords<TADXRows, mathwords::UInt128>(A, N, NInv, K, Scratch, Out);
}

constexpr TMontgomeryKernel ADX = {"bmi2-adx", ADXMul, ADXSquare};

}  // namespace

const TMontgomeryKernel* ADXKernel() {
  constexpr unsigned BMI2 = 1u << 8, ADXBit = 1u << 19;  // CPUID leaf 7, EBX
  unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
  if (__get_cpuid_count(7, 0, &Eax, &Ebx, &Ecx, &Edx) == 0) return nullptr;
  return (Ebx & BMI2) != 0 && (Ebx & ADXBit) != 0 ? &ADX : nullptr;
}

#else

const TMontgomeryKernel* ADXKernel() { return nullptr; }

#endif

}  // namespace corvane::crypto::montgomery
