// Public-key signatures: RSA-2048 PKCS#1 v1.5 signing and verification (SHA-256 DigestInfo)
// and DSA-1024 signing and verification (SHA-1), ours beside OpenSSL's on the same keys,
// which OpenSSL makes and hands over in their DER forms.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/builtin/RSAPadding.h"
#include "crypto/primitives/SHA.h"

namespace {

using namespace corvane::crypto;
using Bytes = std::vector<uint8_t>;

// Times RSA and DSA signing and verification with keys that OpenSSL generates. Each fixture owns a
// key, exports it as DER and has our decoder split out the numbers our routines need, so both
// sides work with the same key. The fixtures are built on first use and shared by the benchmarks
// of their algorithm. Signatures to be verified are made before the loop starts. The deleters let
// unique_ptr release OpenSSL's objects, including when generation throws.
struct TKeyDeleter {
  void operator()(EVP_PKEY* Key) const { EVP_PKEY_free(Key); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;

struct TCtxDeleter {
  void operator()(EVP_PKEY_CTX* Ctx) const { EVP_PKEY_CTX_free(Ctx); }
};
using TCtx = std::unique_ptr<EVP_PKEY_CTX, TCtxDeleter>;

TKey Generate(const char* Algorithm, unsigned Bits) {
  // Wrapping one side in a string_view compares the text; two plain char pointers would compare
  // addresses.
  EVP_PKEY* Key = Algorithm == std::string_view("RSA") ? EVP_RSA_gen(Bits) : nullptr;
  if (Key == nullptr) {
    // DSA needs two stages: domain parameters are generated first, and the key is then generated
    // from them.
    TCtx ParamCtx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    EVP_PKEY* Params = nullptr;
    EVP_PKEY_paramgen_init(ParamCtx.get());
    EVP_PKEY_CTX_set_dsa_paramgen_bits(ParamCtx.get(), int(Bits));
    // A 160-bit q is 20 bytes, which matches the SHA-1 digest and the 20-byte halves of the
    // signature used below.
    EVP_PKEY_CTX_set_dsa_paramgen_q_bits(ParamCtx.get(), 160);
    EVP_PKEY_paramgen(ParamCtx.get(), &Params);
    // Takes ownership of the parameters, which are freed when this block ends.
    TKey ParamKey(Params);
    TCtx KeyCtx(EVP_PKEY_CTX_new(Params, nullptr));
    EVP_PKEY_keygen_init(KeyCtx.get());
    EVP_PKEY_keygen(KeyCtx.get(), &Key);
  }
  if (Key == nullptr) throw std::runtime_error("key generation failed");
  return TKey(Key);
}

// The traditional DER private key: PKCS#1 RSAPrivateKey, or SEQUENCE { 0, p, q, g, y, x }.
Bytes PrivateDER(EVP_PKEY* Key) {
  // Called with null, the encoder only returns the length, which sizes the buffer for the second
  // call.
  const int Size = i2d_PrivateKey(Key, nullptr);
  Bytes Out(static_cast<size_t>(Size));
  // The encoder advances the pointer it is given, so it gets a copy rather than the start of the
  // buffer.
  unsigned char* P = Out.data();
  i2d_PrivateKey(Key, &P);
  return Out;
}

// Builds the block that PKCS#1 v1.5 signs: a fixed prefix identifying the hash, then the digest,
// 19 + 32 = 51 bytes. No digest is set on the OpenSSL contexts, so they pad these bytes as they
// stand, as our routine is expected to.
Bytes Sha256DigestInfo() {
  const uint8_t Message[] = "benchmark message";
  const auto Digest = DigestBytes(SHA256Digest(Message, sizeof(Message)));
  const uint8_t Prefix[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  Bytes Info(sizeof(Prefix) + Digest.size());
  std::copy(std::begin(Prefix), std::end(Prefix), Info.begin());
  std::copy(Digest.begin(), Digest.end(), Info.begin() + sizeof(Prefix));
  return Info;
}

Bytes OpenSSLSign(EVP_PKEY* Key, const Bytes& Digest, bool RSA) {
  TCtx Ctx(EVP_PKEY_CTX_new(Key, nullptr));
  EVP_PKEY_sign_init(Ctx.get());
  if (RSA) EVP_PKEY_CTX_set_rsa_padding(Ctx.get(), RSA_PKCS1_PADDING);
  size_t Size = 0;
  // With a null output this only reports the largest possible signature size.
  EVP_PKEY_sign(Ctx.get(), nullptr, &Size, Digest.data(), Digest.size());
  Bytes Sig(Size);
  EVP_PKEY_sign(Ctx.get(), Sig.data(), &Size, Digest.data(), Digest.size());
  // The second call sets the actual length, which for DSA can be shorter than the maximum because
  // its DER integers vary in size.
  Sig.resize(Size);
  return Sig;
}

// Members are initialized in declaration order, so Key must stay ahead of Blob, which is exported
// from it. The constructor body then decodes Blob.
struct TRSAFixture {
  TKey Key = Generate("RSA", 2048);
  Bytes Blob = PrivateDER(Key.get());
  Bytes Info = Sha256DigestInfo();
  Bytes N, E;
  TRSAFixture() {
    N.resize(300);
    E.resize(300);
    Bytes D(300);
    // The sizes go in as buffer capacities and come back as actual lengths, to which N and E are
    // then trimmed. 300 bytes is ample for a 2048-bit number, which takes 256.
    int32_t NS = 300, ES = 300, DS = 300;
    RSADecodePrivateKey(Blob.data(), int32_t(Blob.size()), N.data(), NS, E.data(), ES, D.data(), DS);
    N.resize(size_t(NS));
    E.resize(size_t(ES));
  }
};

// A function-local static is built on the first call, so the slow key generation happens once,
// outside the timed loops, and only if an RSA benchmark runs.
TRSAFixture& RSAFixture() {
  static TRSAFixture Fixture;
  return Fixture;
}

void Ours_RSA2048_Sign(benchmark::State& State) {
  TRSAFixture& F = RSAFixture();
  Bytes Sig(300);
  for (auto _ : State) {
    // Set again on each pass because the call takes the capacity in this variable and replaces it
    // with the signature length.
    int32_t Size = int32_t(Sig.size());
    if (!RSASignPKCS1(F.Info.data(), int32_t(F.Info.size()), F.Blob.data(), int32_t(F.Blob.size()), Sig.data(), Size))
      State.SkipWithError("signing failed");
    benchmark::DoNotOptimize(Sig.data());
  }
}

void OpenSSL_RSA2048_Sign(benchmark::State& State) {
  TRSAFixture& F = RSAFixture();
  TCtx Ctx(EVP_PKEY_CTX_new(F.Key.get(), nullptr));
  EVP_PKEY_sign_init(Ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(Ctx.get(), RSA_PKCS1_PADDING);
  // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
  Bytes Sig(256);
  for (auto _ : State) {
    size_t Size = Sig.size();
    EVP_PKEY_sign(Ctx.get(), Sig.data(), &Size, F.Info.data(), F.Info.size());
    benchmark::DoNotOptimize(Sig.data());
  }
}

// Verifies by recovering the signed block with the public key and comparing it with the expected
// one. The comparison is timed too, as OpenSSL's verify call includes its own. The signature comes
// from OpenSSL, so the run also checks that the two implementations agree.
void Ours_RSA2048_Verify(benchmark::State& State) {
  TRSAFixture& F = RSAFixture();
  const Bytes Sig = OpenSSLSign(F.Key.get(), F.Info, true);
  Bytes Data(300);
  for (auto _ : State) {
    int32_t Size = int32_t(Data.size());
    if (!RSADecryptPKCS1(Sig.data(), int32_t(Sig.size()), F.N.data(), int32_t(F.N.size()), F.E.data(),
                         int32_t(F.E.size()), Data.data(), Size) ||
        Bytes(Data.begin(), Data.begin() + Size) != F.Info)
      State.SkipWithError("verification failed");
  }
}

void OpenSSL_RSA2048_Verify(benchmark::State& State) {
  TRSAFixture& F = RSAFixture();
  const Bytes Sig = OpenSSLSign(F.Key.get(), F.Info, true);
  TCtx Ctx(EVP_PKEY_CTX_new(F.Key.get(), nullptr));
  EVP_PKEY_verify_init(Ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(Ctx.get(), RSA_PKCS1_PADDING);
  for (auto _ : State)
    if (EVP_PKEY_verify(Ctx.get(), Sig.data(), Sig.size(), F.Info.data(), F.Info.size()) != 1)
      State.SkipWithError("verification failed");
}

// Holds the five DSA numbers and the SHA-1 digest to be signed. The numbers are decoded into
// 200-byte buffers, enough for a 1024-bit value of 128 bytes, and then trimmed to the lengths the
// decoder returns.
struct TDSAFixture {
  TKey Key = Generate("DSA", 1024);
  Bytes P, Q, G, Y, X;
  Bytes Digest;
  TDSAFixture() {
    const Bytes Blob = PrivateDER(Key.get());
    for (Bytes* V : {&P, &Q, &G, &Y, &X}) V->resize(200);
    int32_t S[5] = {200, 200, 200, 200, 200};
    DSADecodePrivateKey(Blob.data(), int32_t(Blob.size()), P.data(), S[0], Q.data(), S[1], G.data(), S[2], Y.data(),
                        S[3], X.data(), S[4]);
    // The order has to match the size array: Values[I] is trimmed to S[I].
    Bytes* Values[] = {&P, &Q, &G, &Y, &X};
    for (size_t I = 0; I < 5; ++I) Values[I]->resize(size_t(S[I]));
    const uint8_t Message[] = "benchmark message";
    Digest = DigestBytes(SHA1Digest(Message, sizeof(Message)));
  }
};

TDSAFixture& DSAFixture() {
  static TDSAFixture Fixture;
  return Fixture;
}

void Ours_DSA1024_Sign(benchmark::State& State) {
  TDSAFixture& F = DSAFixture();
  Bytes R(20), S(20);
  for (auto _ : State) {
    // Both sizes are passed by reference, so the capacities are restored before each signature.
    int32_t RS = 20, SS = 20;
    if (!DSASign(F.Digest.data(), 20, F.P.data(), int32_t(F.P.size()), F.Q.data(), int32_t(F.Q.size()), F.G.data(),
                 int32_t(F.G.size()), F.X.data(), int32_t(F.X.size()), R.data(), RS, S.data(), SS))
      State.SkipWithError("signing failed");
    benchmark::DoNotOptimize(R.data());
  }
}

void OpenSSL_DSA1024_Sign(benchmark::State& State) {
  TDSAFixture& F = DSAFixture();
  TCtx Ctx(EVP_PKEY_CTX_new(F.Key.get(), nullptr));
  EVP_PKEY_sign_init(Ctx.get());
  // OpenSSL returns both halves in one DER sequence. Each is at most 20 bytes plus a sign byte and
  // a 2-byte header, so 2 + 2 * 23 = 48 bytes fit.
  Bytes Sig(64);
  for (auto _ : State) {
    size_t Size = Sig.size();
    EVP_PKEY_sign(Ctx.get(), Sig.data(), &Size, F.Digest.data(), F.Digest.size());
    benchmark::DoNotOptimize(Sig.data());
  }
}

void Ours_DSA1024_Verify(benchmark::State& State) {
  TDSAFixture& F = DSAFixture();
  Bytes R(20), S(20);
  int32_t RS = 20, SS = 20;
  // Signed once before the loop; RS and SS then carry the actual lengths into each verification.
  DSASign(F.Digest.data(), 20, F.P.data(), int32_t(F.P.size()), F.Q.data(), int32_t(F.Q.size()), F.G.data(),
          int32_t(F.G.size()), F.X.data(), int32_t(F.X.size()), R.data(), RS, S.data(), SS);
  for (auto _ : State)
    if (!DSAVerify(F.Digest.data(), 20, F.P.data(), int32_t(F.P.size()), F.Q.data(), int32_t(F.Q.size()), F.G.data(),
                   int32_t(F.G.size()), F.Y.data(), int32_t(F.Y.size()), R.data(), RS, S.data(), SS))
      State.SkipWithError("verification failed");
}

void OpenSSL_DSA1024_Verify(benchmark::State& State) {
  TDSAFixture& F = DSAFixture();
  // The flag is false because DSA has no padding mode to set.
  const Bytes Sig = OpenSSLSign(F.Key.get(), F.Digest, false);
  TCtx Ctx(EVP_PKEY_CTX_new(F.Key.get(), nullptr));
  EVP_PKEY_verify_init(Ctx.get());
  for (auto _ : State)
    if (EVP_PKEY_verify(Ctx.get(), Sig.data(), Sig.size(), F.Digest.data(), F.Digest.size()) != 1)
      State.SkipWithError("verification failed");
}

}  // namespace

BENCHMARK(Ours_RSA2048_Sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSL_RSA2048_Sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_RSA2048_Verify)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSL_RSA2048_Verify)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_DSA1024_Sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSL_DSA1024_Sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_DSA1024_Verify)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSL_DSA1024_Verify)->Unit(benchmark::kMicrosecond);
