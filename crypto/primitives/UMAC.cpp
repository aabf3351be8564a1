// UMAC: AES-128 key derivation and pad, NH (layer 1), the polynomial hash modulo 2^64 - 59
// (layer 2) and the inner product modulo 2^36 - 5 (layer 3), one pass per 4 tag bytes.
#include "crypto/primitives/UMAC.h"

#include <algorithm>
#include <cstring>

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/UMACNH.h"
#include "platform/Charset.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::LoadBE32;
using platform::LoadBE64;
using platform::LoadLE32;

namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr uint64_t P64 = 0xFFFFFFFFFFFFFFC5ull;  // 2^64 - 59
constexpr uint64_t P36 = 0xFFFFFFFFBull;         // 2^36 - 5
constexpr uint64_t Mask36 = 0xFFFFFFFFFull;
// Clears the top 7 bits of each 32-bit half, which keeps polynomial keys below 2^57, the bound
// Poly depends on.
constexpr uint64_t PolyKeyMask = 0x01FFFFFF01FFFFFFull;
constexpr uint64_t PolyMarkerBound = 0xFFFFFFFF00000000ull;  // 2^64 - 2^32
constexpr uint32_t ChunkLen = 1024;
constexpr int32_t BlockLen = 64;
constexpr int32_t PadBoundary = 32;

// KDF(index, n): AES-128 under K of the blocks with byte 7 = index and byte 15 = 1, 2, 3, ...
ByteArray KDF(const TAESExpandedKey128& K, uint8_t Index, size_t N) {
  // Rounded up to whole AES blocks and trimmed at the end: N = 36 makes 48 bytes from three
  // blocks. The counter is a single byte, enough for the largest request here, 1072 bytes or 67
  // blocks.
  ByteArray Out((N + 15) / 16 * 16);
  TAESBuffer X{};
  X[7] = Index;
  for (size_t C = 0; C * 16 < Out.size(); ++C) {
    X[15] = static_cast<uint8_t>(C + 1);
    TAESBuffer Y;
    AESEncryptBuffer128(X, K, Y);
    std::memcpy(Out.data() + 16 * C, Y.data(), 16);
  }
  Out.resize(N);
  return Out;
}

std::vector<uint32_t> BigEndianWords(const ByteArray& Bytes) {
  std::vector<uint32_t> Words(Bytes.size() / 4);
  for (size_t I = 0; I < Words.size(); ++I) Words[I] = LoadBE32(Bytes.data() + 4 * I);
  return Words;
}

// Called from the initializer list, so a bad length throws before the constructor body derives any
// key.
int32_t CheckedTagLen(int32_t TagLen) {
  if (TagLen != 4 && TagLen != 8 && TagLen != 12 && TagLen != 16)
    throw platform::EBaseError("Invalid UMAC tag size");
  return TagLen;
}

ByteArray KeyOfText(const std::string& Key) {
  const std::u16string Units = platform::UTF8ToUTF16(Key);
  ByteArray Bytes;
  // Only the low byte of each UTF-16 unit is kept, so U+20AC contributes 0xAC, and units after the
  // sixteenth are ignored.
  for (size_t I = 0; I < Units.size() && I < 16; ++I) Bytes.push_back(static_cast<uint8_t>(Units[I]));
  return Bytes;
}

std::span<const uint8_t> CheckedRange(const ByteArray& Buffer, uint32_t StartIndex, uint32_t Len) {
  // The sum is taken in 64 bits; in 32 bits, a start of 0xFFFFFFFF with length 2 would wrap to 1
  // and pass.
  if (uint64_t(StartIndex) + Len > Buffer.size())
    throw platform::EBaseError("UMAC input range out of bounds");
  return std::span<const uint8_t>(Buffer).subspan(StartIndex, Len);
}

// NH over whole 32-byte blocks for Streams streams; stream s reads the key 4s words further on.
template <int Streams>
void NHStreams(const uint32_t* Key, const uint8_t* M, size_t Count, uint64_t* Sums) {
  uint64_t S[Streams];
  for (int I = 0; I < Streams; ++I) S[I] = Sums[I];
  for (; Count >= 32; Count -= 32, M += 32, Key += 8) {
    uint32_t W[8];
    for (int I = 0; I < 8; ++I) W[I] = LoadLE32(M + 4 * I);
    for (int I = 0; I < Streams; ++I) {
      const uint32_t* K = Key + 4 * I;
      // Each word-plus-key sum wraps at 32 bits before it is widened; the products and the running
      // sum are then modulo 2^64. Widening before the addition would change the hash.
      S[I] += uint64_t(W[0] + K[0]) * (W[4] + K[4]) + uint64_t(W[1] + K[1]) * (W[5] + K[5]) +
              uint64_t(W[2] + K[2]) * (W[6] + K[6]) + uint64_t(W[3] + K[3]) * (W[7] + K[7]);
    }
  }
  for (int I = 0; I < Streams; ++I) Sums[I] = S[I];
}

// (Y * Key + M) mod p64, folding with 2^64 = 59 (mod p64) instead of dividing. Y < 2^64 and
// Key < 2^57, so the high half is below 2^57 + 1 and one more fold leaves at most one p64 over.
uint64_t Poly(uint64_t Y, uint64_t Key, uint64_t M) {
  const UInt128 X = UInt128(Y) * Key + M;
  const UInt128 Folded = UInt128(static_cast<uint64_t>(X >> 64)) * 59 + static_cast<uint64_t>(X);
  // The first fold is below 2^64 + 2^63, so its carry is 0 or 1. When it is 1 the low half is
  // small enough that adding 59 cannot wrap.
  const uint64_t R = static_cast<uint64_t>(Folded) + static_cast<uint64_t>(Folded >> 64) * 59;
  return R >= P64 ? R - P64 : R;
}

}  // namespace

TUMAC::TUMAC(std::span<const uint8_t> Key, int32_t TagLen)
    : fOutputLen(CheckedTagLen(TagLen)), fStreams(TagLen / 4) {
  uint8_t K[16] = {};
  std::copy_n(Key.begin(), std::min<size_t>(Key.size(), 16), K);
  TAESExpandedKey128 KDFKey;
  AESExpandKey128(K, KDFKey);

  ByteArray PRFKey = KDF(KDFKey, 0, 16);
  AESExpandKey128(std::span<const uint8_t, 16>(PRFKey.data(), 16), fPDF.PRF_Key);
  // Encrypting the zero nonce here makes Nonce and Cache agree from the start, as the comparison
  // in Layer3AndPad requires.
  fPDF.Nonce.fill(0);
  AESEncryptBuffer128(fPDF.Nonce, fPDF.PRF_Key, fPDF.Cache);

  // Streams share one key, each shifted by 16 bytes, so every further stream needs only 16 more. A
  // 16-byte tag takes 1024 + 48 bytes, or 268 words.
  ByteArray L1 = KDF(KDFKey, 1, ChunkLen + 16 * (fStreams - 1));
  fHash.Hash.NH_Key = BigEndianWords(L1);

  ByteArray L2 = KDF(KDFKey, 2, 64 * fStreams + 32);
  ByteArray L3 = KDF(KDFKey, 3, 64 * fStreams + 32);
  fHash.Poly_Key_8.resize(fStreams);
  fHash.IP_Keys.resize(4 * fStreams);
  for (int I = 0; I < fStreams; ++I) {
    fHash.Poly_Key_8[I] = LoadBE64(L2.data() + 24 * I) & PolyKeyMask;
    // Each stream has 64 bytes of L3 and uses the upper 32. The lower 32 would multiply the high
    // half of a 16-byte input, which is zero for the 64-bit values used here.
    for (int J = 0; J < 4; ++J) fHash.IP_Keys[4 * I + J] = LoadBE64(L3.data() + 64 * I + 32 + 8 * J) % P36;
  }
  fHash.IP_Trans = BigEndianWords(KDF(KDFKey, 4, 4 * fStreams));
  fHash.Poly_Accum.resize(fStreams);
  fHash.Hash.State.resize(fStreams);

  for (ByteArray* Secret : {&PRFKey, &L1, &L2, &L3}) platform::SecureZero(*Secret);
  platform::SecureZero(KDFKey.data(), sizeof(KDFKey));
  platform::SecureZero(K, sizeof(K));
  // Must follow the resizes, because Reset fills the accumulators and NH sums at their current
  // size.
  Reset();
}

TUMAC::TUMAC(const std::string& Key, int32_t TagLen) : TUMAC(KeyOfText(Key), TagLen) {}

TUMAC::~TUMAC() {
  platform::SecureZero(fHash.Hash.NH_Key.data(), fHash.Hash.NH_Key.size() * sizeof(uint32_t));
  platform::SecureZero(fHash.Poly_Key_8.data(), fHash.Poly_Key_8.size() * sizeof(uint64_t));
  platform::SecureZero(fHash.IP_Keys.data(), fHash.IP_Keys.size() * sizeof(uint64_t));
  platform::SecureZero(fHash.IP_Trans.data(), fHash.IP_Trans.size() * sizeof(uint32_t));
  platform::SecureZero(fPDF.PRF_Key.data(), sizeof(fPDF.PRF_Key));
}

std::unique_ptr<TUMAC> TUMAC::Clone() const { return std::make_unique<TUMAC>(*this); }

// Clears only the state of the current chunk. Msg_Len and the polynomial accumulators survive, so
// NHFinish can call this between chunks of one message.
void TUMAC::NHReset() {
  fHash.Hash.Bytes_Hashed = 0;
  fHash.Hash.Next_Data_Empty = 0;
  fHash.Hash.Data.fill(0);
  std::fill(fHash.Hash.State.begin(), fHash.Hash.State.end(), 0);
}

void TUMAC::Reset() {
  NHReset();
  fHash.Msg_Len = 0;
  // Starting at 1 makes leading zero values count; from 0, a zero value would leave the
  // accumulator at 0.
  std::fill(fHash.Poly_Accum.begin(), fHash.Poly_Accum.end(), 1);
}

// NH over Count bytes (a multiple of 32) with the key from byte KeyOffset, added to Sums.
void TUMAC::NHBlocks(const uint8_t* Input, size_t Count, int32_t KeyOffset, uint64_t* Sums) const {
  // Key bytes correspond one to one with message bytes in a chunk, so after 64 hashed bytes the
  // key continues at word 16.
  const uint32_t* Key = fHash.Hash.NH_Key.data() + KeyOffset / 4;
  // The vector routine gets only multiples of 64 bytes; a remaining 32-byte block, as from a
  // padded tail, goes through the scalar code with the key moved on.
  if (Count >= 64 && cpu::Has(cpu::AVX2)) {
    const size_t Pairs = Count / 64 * 64;
    umacnh::NHAVX2(Key, Input, Pairs, Sums, fStreams);
    Input += Pairs;
    Count -= Pairs;
    Key += Pairs / 4;
    if (Count == 0) return;
  }
  switch (fStreams) {
    case 1: NHStreams<1>(Key, Input, Count, Sums); break;
    case 2: NHStreams<2>(Key, Input, Count, Sums); break;
    case 3: NHStreams<3>(Key, Input, Count, Sums); break;
    default: NHStreams<4>(Key, Input, Count, Sums); break;
  }
}

// Buffered NH of part of the current chunk: whole 64-byte blocks straight from the input.
void TUMAC::NHUpdate(const uint8_t* Input, size_t Count) {
  // The caller must not cross a 1024-byte chunk boundary, since the NH key covers just one chunk;
  // Feed does the splitting.
  TNHContext& H = fHash.Hash;
  size_t J = static_cast<size_t>(H.Next_Data_Empty);
  // With 10 bytes buffered and 150 arriving, 54 complete the buffer, 64 are hashed in place and 32
  // are buffered. On return the buffer holds at most 63 bytes.
  if (J + Count >= BlockLen) {
    if (J > 0) {
      const size_t Fill = BlockLen - J;
      std::memcpy(H.Data.data() + J, Input, Fill);
      NHBlocks(H.Data.data(), BlockLen, H.Bytes_Hashed, H.State.data());
      H.Bytes_Hashed += BlockLen;
      Input += Fill;
      Count -= Fill;
    }
    const size_t Whole = Count / BlockLen * BlockLen;
    NHBlocks(Input, Whole, H.Bytes_Hashed, H.State.data());
    H.Bytes_Hashed += static_cast<int32_t>(Whole);
    Input += Whole;
    Count -= Whole;
    J = 0;
  }
  if (Count > 0) std::memcpy(H.Data.data() + J, Input, Count);
  H.Next_Data_Empty = static_cast<int32_t>(J + Count);
}

// Closes the current chunk: its per-stream values are the NH sums plus its length in bits.
void TUMAC::NHFinish(uint64_t* Values) {
  TNHContext& H = fHash.Hash;
  if (H.Next_Data_Empty > 0) {
    // Pads to the next 32 bytes: 5 becomes 32 and 33 becomes 64.
    const int32_t Padded = (H.Next_Data_Empty + PadBoundary - 1) / PadBoundary * PadBoundary;
    std::fill(H.Data.begin() + H.Next_Data_Empty, H.Data.begin() + Padded, 0);
    NHBlocks(H.Data.data(), Padded, H.Bytes_Hashed, H.State.data());
    // Adds the real byte count, not the padded one, so inputs that differ only in trailing zeros
    // get different length terms.
    H.Bytes_Hashed += H.Next_Data_Empty;
  } else if (H.Bytes_Hashed == 0) {
    // An empty message still hashes one zero block, so its value depends on the key.
    const uint8_t Zeros[PadBoundary] = {};
    NHBlocks(Zeros, PadBoundary, 0, H.State.data());
  }
  for (int I = 0; I < fStreams; ++I) Values[I] = H.State[I] + 8 * uint64_t(H.Bytes_Hashed);
  NHReset();
}

// One-shot NH of a whole 1024-byte chunk, leaving the buffered state alone.
void TUMAC::NHChunk(const uint8_t* Chunk, uint64_t* Values) const {
  // The length term, 8192 bits, goes in first; the order is free because everything is added
  // modulo 2^64.
  for (int I = 0; I < fStreams; ++I) Values[I] = 8 * uint64_t(ChunkLen);
  NHBlocks(Chunk, ChunkLen, 0, Values);
}

void TUMAC::PolyFeed(const uint64_t* Values) {
  for (int I = 0; I < fStreams; ++I) {
    uint64_t& Y = fHash.Poly_Accum[I];
    const uint64_t K = fHash.Poly_Key_8[I];
    const uint64_t M = Values[I];
    // Values this large may not fit below p64, so they are sent as a marker, p64 - 1, followed by
    // M - 59, which is at most p64 - 1. Plain reduction would make p64 + 1 and 1
    // indistinguishable.
    if (M >= PolyMarkerBound) {
      Y = Poly(Y, K, P64 - 1);
      Y = Poly(Y, K, M - 59);
    } else {
      Y = Poly(Y, K, M);
    }
  }
}

void TUMAC::Feed(std::span<const uint8_t> Input) {
  const uint8_t* P = Input.data();
  size_t Len = Input.size();
  uint32_t& MsgLen = fHash.Msg_Len;
  uint64_t Values[4];
  // Up to 1024 bytes in total stay in the open chunk without reaching the polynomial, because
  // Final passes the NH value of such a message straight to layer 3.
  if (uint64_t(MsgLen) + Len <= ChunkLen) {
    NHUpdate(P, Len);
    MsgLen += static_cast<uint32_t>(Len);
    return;
  }
  // Exactly 1024 bytes means a full chunk that is still open, so H = 1024 gives Head = 0 and the
  // code below just closes it. At later multiples, such as 2048, the chunk is already closed and H
  // is 0.
  const uint32_t H = MsgLen == ChunkLen ? ChunkLen : MsgLen % ChunkLen;
  if (H + Len >= ChunkLen) {
    if (H > 0) {
      const size_t Head = ChunkLen - H;
      NHUpdate(P, Head);
      MsgLen += static_cast<uint32_t>(Head);
      P += Head;
      Len -= Head;
      NHFinish(Values);
      PolyFeed(Values);
    }
    for (; Len >= ChunkLen; P += ChunkLen, Len -= ChunkLen) {
      NHChunk(P, Values);
      PolyFeed(Values);
      MsgLen += ChunkLen;
    }
  }
  NHUpdate(P, Len);
  MsgLen += static_cast<uint32_t>(Len);
}

void TUMAC::Update(const ByteArray& In_Buf, uint32_t StartIndex, uint32_t Len) {
  Feed(CheckedRange(In_Buf, StartIndex, Len));
}

void TUMAC::Update(const void* In_Buf, int32_t Size) {
  // Besides skipping empty input, this keeps a negative Size from becoming a huge size_t.
  if (Size <= 0) return;
  Feed(std::span<const uint8_t>(static_cast<const uint8_t*>(In_Buf), static_cast<size_t>(Size)));
}

void TUMAC::Final(const ByteArray& Nonce, ByteArray& Tag) {
  uint64_t Values[4];
  if (fHash.Msg_Len <= ChunkLen) {
    NHFinish(Values);
  } else {
    // At an exact multiple, such as 2048 bytes, Feed has already closed the last chunk; finishing
    // again would add an empty one to the polynomial.
    if (fHash.Msg_Len % ChunkLen != 0) {
      NHFinish(Values);
      PolyFeed(Values);
    }
    for (int I = 0; I < fStreams; ++I) {
      Values[I] = fHash.Poly_Accum[I];
      if (Values[I] >= P64) Values[I] -= P64;
    }
  }
  Layer3AndPad(Values, Nonce, Tag);
  Reset();
}

void TUMAC::Layer3AndPad(const uint64_t* Values, const ByteArray& Nonce, ByteArray& Tag) {
  Tag.assign(fOutputLen, 0);
  for (int I = 0; I < fStreams; ++I) {
    const uint64_t V = Values[I];
    const uint64_t* K = fHash.IP_Keys.data() + 4 * I;
    // V is cut into four 16-bit parts. With keys below 2^36 each product is below 2^52, so the sum
    // cannot overflow.
    const uint64_t T = K[0] * (V >> 48) + K[1] * ((V >> 32) & 0xFFFF) + K[2] * ((V >> 16) & 0xFFFF) + K[3] * (V & 0xFFFF);
    // Folds with 2^36 = 5 (mod p36). T >> 36 is below 2^18, so one subtraction completes the
    // reduction.
    uint64_t R = (T & Mask36) + 5 * (T >> 36);
    if (R >= P36) R -= P36;
    platform::StoreBE32(Tag.data() + 4 * I, static_cast<uint32_t>(R) ^ fHash.IP_Trans[I]);
  }

  uint8_t N[8] = {};
  std::copy_n(Nonce.begin(), std::min<size_t>(Nonce.size(), 8), N);
  // A 16-byte pad block holds four 4-byte pads or two 8-byte pads, picked by the low nonce bits.
  // With a 4-byte tag and last nonce byte 6, Index is 2, the byte becomes 4 and pad bytes 8 to 11
  // are used. Longer tags start at byte 0.
  const uint8_t Mask = fOutputLen == 4 ? 3 : fOutputLen == 8 ? 1 : 0;
  const int Index = N[7] & Mask;
  N[7] &= static_cast<uint8_t>(~Mask);
  // Nonces differing only in the index bits share one AES block.
  if (std::memcmp(N, fPDF.Nonce.data(), 8) != 0) {
    std::memcpy(fPDF.Nonce.data(), N, 8);
    AESEncryptBuffer128(fPDF.Nonce, fPDF.PRF_Key, fPDF.Cache);
  }
  for (int I = 0; I < fOutputLen; ++I) Tag[I] ^= fPDF.Cache[Index * fOutputLen + I];
}

void TUMAC::Calculate(const ByteArray& In_Buf, uint32_t StartIndex, uint32_t Len, const ByteArray& Nonce,
                      ByteArray& Tag) {
  // Checked before Reset, so a bad range throws without discarding a message in progress.
  const std::span<const uint8_t> Range = CheckedRange(In_Buf, StartIndex, Len);
  Reset();
  Feed(Range);
  Final(Nonce, Tag);
}

void TUMAC::Calculate(const void* In_Buf, uint32_t Len, const ByteArray& Nonce, ByteArray& Tag) {
  Reset();
  // Empty input never touches the pointer, and Final still makes a tag for the empty message.
  if (Len > 0) Feed(std::span<const uint8_t>(static_cast<const uint8_t*>(In_Buf), Len));
  Final(Nonce, Tag);
}

}  // namespace corvane::crypto
