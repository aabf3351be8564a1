// The ADX block routines: an inline-assembly core that adds eight rows at once (T += M * A for
// an eight-word M) with the window of T they share in r8..r15, and the products, squares and
// reductions built from it.
#include "crypto/primitives/MontgomeryBlocksADX.h"

#if defined(__x86_64__)

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "crypto/primitives/MathWords.h"

namespace corvane::crypto::montgomery::blocks {

namespace {

constexpr int MaxBlocks = MaxLimbs / 8;

// What the core reads besides T and A. It copies this to the stack first, so that the
// register of its address can carry the bit between the rows.
struct TRowState {
  TLimb M[8];  // the rows' multipliers (made by the core itself when it reduces)
  TLimb NInv;
  TLimb Chunks;  // Len / 8
};
static_assert(offsetof(TRowState, NInv) == 64 && offsetof(TRowState, Chunks) == 72);

// The window X0..X7 holds the words of T at the row's start; rdx is the row's multiplier.
// ADCX adds the low halves of the products, ADOX the high halves one word up.
#define CORVANE_BLOCK_STEP(Off, XA, XB) \
  "mulx " #Off "(%[a]), %%rax, %%rbx\n\t" \
  "adcx %%rax, %%" XA "\n\t"              \
  "adox %%rbx, %%" XB "\n\t"

// One row: X += rdx * A[0 .. 8). X0 is then final and stored, and the next word of T comes in
// its place, with the row's top word, both pending carries and the bit left by the row before.
// At most one bit carries out of that sum (the row's value fits in nine words); it waits in
// %[bit] for the next row, and both flags end clear.
#define CORVANE_BLOCK_ROW(Row, X0, X1, X2, X3, X4, X5, X6, X7)                              \
  CORVANE_BLOCK_STEP(0, X0, X1) CORVANE_BLOCK_STEP(8, X1, X2)                             \
  CORVANE_BLOCK_STEP(16, X2, X3) CORVANE_BLOCK_STEP(24, X3, X4)                           \
  CORVANE_BLOCK_STEP(32, X4, X5) CORVANE_BLOCK_STEP(40, X5, X6)                           \
  CORVANE_BLOCK_STEP(48, X6, X7)                                                          \
  "mulx 56(%[a]), %%rax, %%rbx\n\t"                                                       \
  "adcx %%rax, %%" X7 "\n\t"                                                              \
  "mov %%" X0 ", 8*" #Row "(%[t])\n\t"                                                    \
  "mov 64+8*" #Row "(%[t]), %%" X0 "\n\t"                                                 \
  "adox %%rbx, %%" X0 "\n\t"                                                              \
  "adcx %[bit], %%" X0 "\n\t"                                                             \
  "mov $0, %k[bit]\n\t"                                                                   \
  "adox %[bit], %[bit]\n\t"                                                               \
  "adc $0, %[bit]\n\t"

// The row's multiplier from the stack.
#define CORVANE_BLOCK_LOAD_M(Row, X0) "mov 8*" #Row "(%%rsp), %%rdx\n\t"
// When reducing: the row's multiplier X0 * NInv (MULX leaves the flags alone), also kept on
// the stack for the chunks after the first.
#define CORVANE_BLOCK_MAKE_M(Row, X0)  \
  "mov %%" X0 ", %%rdx\n\t"            \
  "mulx 64(%%rsp), %%rdx, %%rax\n\t"   \
  "mov %%rdx, 8*" #Row "(%%rsp)\n\t"

// Eight rows over the next eight words of A; the window turns once around the registers.
#define CORVANE_BLOCK_CHUNK(M)                                                                 \
  M(0, "r8") CORVANE_BLOCK_ROW(0, "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15")        \
  M(1, "r9") CORVANE_BLOCK_ROW(1, "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r8")        \
  M(2, "r10") CORVANE_BLOCK_ROW(2, "r10", "r11", "r12", "r13", "r14", "r15", "r8", "r9")       \
  M(3, "r11") CORVANE_BLOCK_ROW(3, "r11", "r12", "r13", "r14", "r15", "r8", "r9", "r10")       \
  M(4, "r12") CORVANE_BLOCK_ROW(4, "r12", "r13", "r14", "r15", "r8", "r9", "r10", "r11")       \
  M(5, "r13") CORVANE_BLOCK_ROW(5, "r13", "r14", "r15", "r8", "r9", "r10", "r11", "r12")       \
  M(6, "r14") CORVANE_BLOCK_ROW(6, "r14", "r15", "r8", "r9", "r10", "r11", "r12", "r13")       \
  M(7, "r15") CORVANE_BLOCK_ROW(7, "r15", "r8", "r9", "r10", "r11", "r12", "r13", "r14")       \
  "lea 64(%[t]), %[t]\n\t"                                                                     \
  "lea 64(%[a]), %[a]\n\t"

// The state goes below the red zone (multipliers at 0, NInv at 64, chunks left at 72); the
// window is loaded and %[bit], the state's address until then, starts at zero with both flags.
#define CORVANE_BLOCK_PROLOGUE                                                                     \
  "sub $224, %%rsp\n\t"                                                                            \
  "mov 0(%[bit]), %%rax\n\t" "mov %%rax, 0(%%rsp)\n\t" "mov 8(%[bit]), %%rax\n\t" "mov %%rax, 8(%%rsp)\n\t"     \
  "mov 16(%[bit]), %%rax\n\t" "mov %%rax, 16(%%rsp)\n\t" "mov 24(%[bit]), %%rax\n\t" "mov %%rax, 24(%%rsp)\n\t" \
  "mov 32(%[bit]), %%rax\n\t" "mov %%rax, 32(%%rsp)\n\t" "mov 40(%[bit]), %%rax\n\t" "mov %%rax, 40(%%rsp)\n\t" \
  "mov 48(%[bit]), %%rax\n\t" "mov %%rax, 48(%%rsp)\n\t" "mov 56(%[bit]), %%rax\n\t" "mov %%rax, 56(%%rsp)\n\t" \
  "mov 64(%[bit]), %%rax\n\t" "mov %%rax, 64(%%rsp)\n\t" "mov 72(%[bit]), %%rax\n\t" "mov %%rax, 72(%%rsp)\n\t" \
  "mov 0(%[t]), %%r8\n\t" "mov 8(%[t]), %%r9\n\t" "mov 16(%[t]), %%r10\n\t" "mov 24(%[t]), %%r11\n\t"             \
  "mov 32(%[t]), %%r12\n\t" "mov 40(%[t]), %%r13\n\t" "mov 48(%[t]), %%r14\n\t" "mov 56(%[t]), %%r15\n\t"         \
  "xor %k[bit], %k[bit]\n\t"

// The remaining chunks with the stored multipliers (DEC leaves CF alone and clears OF here),
// then the last window back to T.
#define CORVANE_BLOCK_LOOP_AND_EPILOGUE                                                                          \
  "1:\n\t" CORVANE_BLOCK_CHUNK(CORVANE_BLOCK_LOAD_M) "decq 72(%%rsp)\n\t" "jnz 1b\n"        \
  "2:\n\t"                                                                                                     \
  "mov %%r8, 0(%[t])\n\t" "mov %%r9, 8(%[t])\n\t" "mov %%r10, 16(%[t])\n\t" "mov %%r11, 24(%[t])\n\t"             \
  "mov %%r12, 32(%[t])\n\t" "mov %%r13, 40(%[t])\n\t" "mov %%r14, 48(%[t])\n\t" "mov %%r15, 56(%[t])\n\t"         \
  "add $224, %%rsp\n\t"

#define CORVANE_BLOCK_REDUCING_CHUNK                                                          \
  CORVANE_BLOCK_CHUNK(CORVANE_BLOCK_MAKE_M) "decq 72(%%rsp)\n\t" "jz 2f\n\t"

// T[0 .. Len + 8) += M * A[0 .. Len) for the eight-word M in State.M, Len a non-zero multiple
// of eight; returns the bit that carries out of T[Len + 7].
TLimb AddRows(TLimb* T, const TLimb* A, int Len, TRowState& State) {
  State.Chunks = static_cast<TLimb>(Len / 8);
  uintptr_t Bit = reinterpret_cast<uintptr_t>(&State);
  __asm__ volatile(CORVANE_BLOCK_PROLOGUE CORVANE_BLOCK_LOOP_AND_EPILOGUE
                   : [t] "+r"(T), [a] "+r"(A), [bit] "+r"(Bit)
                   :
                   : "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
  return Bit;
}

// The same for eight rows of a Montgomery reduction (A is then N): each row's multiplier is
// T's word where the row starts times NInv, which makes that word zero.
TLimb ReduceRows(TLimb* T, const TLimb* A, int Len, TRowState& State) {
  State.Chunks = static_cast<TLimb>(Len / 8);
  uintptr_t Bit = reinterpret_cast<uintptr_t>(&State);
  __asm__ volatile(CORVANE_BLOCK_PROLOGUE CORVANE_BLOCK_REDUCING_CHUNK CORVANE_BLOCK_LOOP_AND_EPILOGUE
                   : [t] "+r"(T), [a] "+r"(A), [bit] "+r"(Bit)
                   :
                   : "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
  return Bit;
}

#undef CORVANE_BLOCK_REDUCING_CHUNK
#undef CORVANE_BLOCK_LOOP_AND_EPILOGUE
#undef CORVANE_BLOCK_PROLOGUE
#undef CORVANE_BLOCK_CHUNK
#undef CORVANE_BLOCK_MAKE_M
#undef CORVANE_BLOCK_LOAD_M
#undef CORVANE_BLOCK_ROW
#undef CORVANE_BLOCK_STEP

// Upper[8 .. 8 (Count + 1)) += Bits[0 .. Count), Bits[B] at word 8 (B + 1); returns the carry
// out of the top. Count at least 1.
TLimb AddBlockBits(TLimb* Upper, const TLimb* Bits, int Count) {
  TLimb Carry;
  __asm__ volatile(
      "xor %k[carry], %k[carry]\n\t"  // clears CF
      "1:\n\t"
      "mov (%[b]), %%rax\n\t"
      "adc %%rax, 64(%[u])\n\t"
      "adcq $0, 72(%[u])\n\t" "adcq $0, 80(%[u])\n\t" "adcq $0, 88(%[u])\n\t" "adcq $0, 96(%[u])\n\t"
      "adcq $0, 104(%[u])\n\t" "adcq $0, 112(%[u])\n\t" "adcq $0, 120(%[u])\n\t"
      "lea 64(%[u]), %[u]\n\t"
      "lea 8(%[b]), %[b]\n\t"
      "dec %[n]\n\t"  // leaves CF alone
      "jnz 1b\n\t"
      "adc $0, %[carry]\n\t"
      : [carry] "=&r"(Carry), [u] "+r"(Upper), [b] "+r"(Bits), [n] "+r"(Count)
      :
      : "rax", "cc", "memory");
  return Carry;
}

// Out := Value - N when Top is set or Value >= N, else Value (Top:Value below 2 N), by one
// borrow chain and a masked choice.
void SubtractModulusIfAbove(const TLimb* Value, TLimb Top, const TLimb* N, int K, TLimb* Out) {
  TLimb Borrow;
  const TLimb* V = Value;
  const TLimb* M = N;
  TLimb* O = Out;
  int Blocks = K / 8;
  __asm__ volatile(
      "xor %k[borrow], %k[borrow]\n\t"  // clears CF
      "1:\n\t"
      "mov 0(%[v]), %%rax\n\t" "sbb 0(%[m]), %%rax\n\t" "mov %%rax, 0(%[o])\n\t"
      "mov 8(%[v]), %%rax\n\t" "sbb 8(%[m]), %%rax\n\t" "mov %%rax, 8(%[o])\n\t"
      "mov 16(%[v]), %%rax\n\t" "sbb 16(%[m]), %%rax\n\t" "mov %%rax, 16(%[o])\n\t"
      "mov 24(%[v]), %%rax\n\t" "sbb 24(%[m]), %%rax\n\t" "mov %%rax, 24(%[o])\n\t"
      "mov 32(%[v]), %%rax\n\t" "sbb 32(%[m]), %%rax\n\t" "mov %%rax, 32(%[o])\n\t"
      "mov 40(%[v]), %%rax\n\t" "sbb 40(%[m]), %%rax\n\t" "mov %%rax, 40(%[o])\n\t"
      "mov 48(%[v]), %%rax\n\t" "sbb 48(%[m]), %%rax\n\t" "mov %%rax, 48(%[o])\n\t"
      "mov 56(%[v]), %%rax\n\t" "sbb 56(%[m]), %%rax\n\t" "mov %%rax, 56(%[o])\n\t"
      "lea 64(%[v]), %[v]\n\t" "lea 64(%[m]), %[m]\n\t" "lea 64(%[o]), %[o]\n\t"
      "dec %[n]\n\t"  // leaves CF alone
      "jnz 1b\n\t"
      "adc $0, %[borrow]\n\t"
      : [borrow] "=&r"(Borrow), [v] "+r"(V), [m] "+r"(M), [o] "+r"(O), [n] "+r"(Blocks)
      :
      : "rax", "cc", "memory");
  const TLimb Keep = platform::CTMaskZero(static_cast<TLimb>(Borrow & ~Top));  // the difference
  for (int J = 0; J < K; ++J) Out[J] = platform::CTSelect(Keep, Out[J], Value[J]);
}

// T[0 .. 2 K) := 2 T + S: ADCX doubles T word by word (T + T + carry), ADOX adds S; the loop
// steps with LEA and JRCXZ, which leave both flags alone. The sum must fit.
void DoubleAdd(TLimb* T, const TLimb* S, int K) {
  unsigned long Blocks = static_cast<unsigned long>(K) / 4;  // of eight words
#define CORVANE_BLOCK_DOUBLE_ADD(Off) \
  "mov " #Off "(%[t]), %%rax\n\t" "adcx %%rax, %%rax\n\t" "adox " #Off "(%[s]), %%rax\n\t" "mov %%rax, " #Off "(%[t])\n\t"
  __asm__ volatile(
      "xor %%eax, %%eax\n\t"  // clears CF and OF
      "1:\n\t"
      CORVANE_BLOCK_DOUBLE_ADD(0) CORVANE_BLOCK_DOUBLE_ADD(8) CORVANE_BLOCK_DOUBLE_ADD(16)
      CORVANE_BLOCK_DOUBLE_ADD(24) CORVANE_BLOCK_DOUBLE_ADD(32) CORVANE_BLOCK_DOUBLE_ADD(40)
      CORVANE_BLOCK_DOUBLE_ADD(48) CORVANE_BLOCK_DOUBLE_ADD(56)
      "lea 64(%[t]), %[t]\n\t"
      "lea 64(%[s]), %[s]\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n"
      "2:\n\t"
      : [t] "+r"(T), [s] "+r"(S), "+c"(Blocks)
      :
      : "rax", "cc", "memory");
#undef CORVANE_BLOCK_DOUBLE_ADD
}

// Out := T / R mod N for T (2 K words) below N R; T is overwritten.
void Reduce(TLimb* T, const TLimb* N, TLimb NInv, int K, TLimb* Out) {
  TRowState State;
  State.NInv = NInv;
  TLimb Bits[MaxBlocks];
  for (int I = 0; I < K; I += 8) Bits[I / 8] = ReduceRows(T + I, N, K, State);
  // The bit of the rows from I belongs at word I + K + 8. No multiplier reads those words, so
  // the bits are added in one pass at the end; the last one is the word above T.
  TLimb* Upper = T + K;
  const TLimb Carry = K > 8 ? AddBlockBits(Upper, Bits, K / 8 - 1) : 0;
  SubtractModulusIfAbove(Upper, Bits[K / 8 - 1] + Carry, N, K, Out);
}

}  // namespace

void Mul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K) {
  TLimb T[2 * MaxLimbs + 1];
  std::fill(T, T + 2 * K + 1, TLimb(0));
  TRowState State;
  for (int I = 0; I < K; I += 8) {
    std::copy(B + I, B + I + 8, State.M);
    // Rows I .. I + 7 reach word I + K + 7; the word above is still zero and takes their carry.
    T[I + K + 8] = AddRows(T + I, A, K, State);
  }
  Reduce(T, N, NInv, K, Out);
}

void Square(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K) {
  TLimb T[2 * MaxLimbs + 1];
  TLimb Squares[2 * MaxLimbs];
  std::fill(T, T + 2 * K + 1, TLimb(0));
  std::fill(Squares, Squares + 2 * K, TLimb(0));
  TRowState State;
  // Each product of two different words once: the words P .. P + 7 with all above them. These
  // rows reach word P + K + 7; the word above is still zero and takes their carry.
  for (int P = 0; P + 8 < K; P += 8) {
    std::copy(A + P, A + P + 8, State.M);
    T[P + K + 8] = AddRows(T + 2 * P + 8, A + P + 8, K - P - 8, State);
  }
  // The square of each block of eight words, side by side (each fits its sixteen words).
  for (int P = 0; P < K; P += 8) {
    std::copy(A + P, A + P + 8, State.M);
    AddRows(Squares + 2 * P, A + P, 8, State);
  }
  // T := 2 T + Squares; T is below 2^(128 K - 1), and the sum is A^2.
  DoubleAdd(T, Squares, K);
  Reduce(T, N, NInv, K, Out);
}

}  // namespace corvane::crypto::montgomery::blocks

#endif
