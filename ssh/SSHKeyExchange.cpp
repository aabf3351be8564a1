// Diffie-Hellman, exchange hash and key derivation of the SSH server.
#include "ssh/SSHKeyExchange.h"

#include "crypto/primitives/LIntEncoding.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"

namespace corvane::ssh {

using crypto::TLInt;

const std::string_view DHGroup1Prime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

const std::string_view DHGroup14Prime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// DHComplete depends on the P and X left in Params here, so this half of the exchange has to run
// first. P is loaded before the rest because Q, the size of X and the power are all taken from it.
void DHStart(TDHParams& Params, std::string_view PrimeHex, uint32_t Generator) {
  crypto::LIntFromHex(*Params.P, PrimeHex);
  crypto::LIntTrim(*Params.P);
  crypto::LIntSetZero(*Params.G);
  Params.G->Digits[0] = Generator;
  crypto::LIntCopy(*Params.Q, *Params.P);
  // P is an odd prime, so the shift drops only the low 1 bit and gives (P - 1) / 2: a P of 23
  // would give 11.
  crypto::LIntShiftRight1(*Params.Q);
  // A quarter of the prime's bits: ample against the best attacks on the group, and keeps
  // the two powers affordable for the largest groups.
  crypto::RandomLInt(*Params.X, Params.P->Length);
  crypto::LIntTrim(*Params.X);
  crypto::LIntModPower(*Params.G, *Params.X, *Params.P, *Params.E);
}

bool DHComplete(TDHParams& Params, std::span<const uint8_t> ClientE) {
  crypto::pknum::TSecretLInt E(ClientE);
  crypto::LIntTrim(*E);
  crypto::pknum::TSecretLInt PMinusOne;
  crypto::LIntCopy(*PMinusOne, *Params.P);
  crypto::LIntDecrement(*PMinusOne);
  crypto::pknum::TSecretLInt One;
  crypto::LIntSetZero(*One);
  One->Digits[0] = 1;
  // Both comparisons are strict. With P = 23 the accepted values would run from 2 to 21, while 0,
  // 1, 22 and everything above are refused before X is used.
  if (!crypto::LIntGreater(*E, *One) || !crypto::LIntGreater(*PMinusOne, *E)) return false;
  crypto::LIntModPower(*E, *Params.X, *Params.P, *Params.K);
  return true;
}

platform::TSecretBytes DHBytes(const TLInt& Number) {
  // Four bytes for each 32-bit word, with room for one word even when Length is 0. Size goes in as
  // this capacity and comes back as the number of bytes written, to which the buffer is then cut.
  const int32_t Capacity = 4 * std::max(Number.Length, 1);
  platform::TSecretBytes Bytes(static_cast<size_t>(Capacity));
  int32_t Size = Capacity;
  crypto::LIntToBufferTrimmed(Number, Bytes.data(), Size);
  Bytes.resize(static_cast<size_t>(Size));
  return Bytes;
}

TSSHExchangeHash& TSSHExchangeHash::AddString(std::span<const uint8_t> Value) {
  // The length in front keeps neighbouring fields apart: "ab" then "c" hashes differently from "a"
  // then "bc".
  AddUInt32(static_cast<uint32_t>(Value.size()));
  FHash.Update(Value);
  return *this;
}

TSSHExchangeHash& TSSHExchangeHash::AddUInt32(uint32_t Value) {
  uint8_t Field[4];
  platform::StoreBE32(Field, Value);
  FHash.Update(Field);
  return *this;
}

TSSHExchangeHash& TSSHExchangeHash::AddMPInt(std::span<const uint8_t> Value) {
  while (!Value.empty() && Value.front() == 0) Value = Value.subspan(1);
  // An mpint is signed, so a set top bit would read as negative without a zero byte in front. The
  // bytes 00 80 are stripped to 80 and fed as 00 00 00 02 00 80; zero is fed as a length of 0 with
  // no bytes after it.
  const bool Pad = !Value.empty() && (Value.front() & 0x80) != 0;
  AddUInt32(static_cast<uint32_t>(Value.size() + (Pad ? 1 : 0)));
  if (Pad) {
    const uint8_t Zero = 0;
    FHash.Update(std::span(&Zero, 1));
  }
  FHash.Update(Value);
  return *this;
}

TSSHExchangeHash& TSSHExchangeHash::AddRaw(std::span<const uint8_t> Value) {
  FHash.Update(Value);
  return *this;
}

platform::TSecretBytes DeriveSessionKey(int32_t HashAlgorithm, std::span<const uint8_t> K, std::span<const uint8_t> H,
                                        char Letter, std::span<const uint8_t> SessionID, size_t Length) {
  platform::TSecretBytes Key;
  if (Length == 0) return Key;
  crypto::THashFunction Hash(HashAlgorithm);
  Hash.Update(K);
  Hash.Update(H);
  const auto LetterByte = static_cast<uint8_t>(Letter);
  Hash.Update(std::span(&LetterByte, 1));
  Hash.Update(SessionID);
  ByteArray Block = Hash.Finish();
  Key.assign(Block.begin(), Block.end());
  platform::SecureZero(Block);
  // Each round hashes the whole key gathered so far, not just the last block, and leaves out
  // Letter and SessionID. With 20-byte SHA-1 blocks and a Length of 24, one extra round brings the
  // key to 40 bytes and the final resize keeps the first 24.
  while (Key.size() < Length) {
    Hash.Reset();
    Hash.Update(K);
    Hash.Update(H);
    Hash.Update(Key);
    Block = Hash.Finish();
    Key.insert(Key.end(), Block.begin(), Block.end());
    platform::SecureZero(Block);
  }
  Key.resize(Length);
  return Key;
}

}  // namespace corvane::ssh
