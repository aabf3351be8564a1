// Streaming Base64 encoder and decoder.
#include "platform/Base64.h"

#include "platform/SecretBytes.h"

namespace corvane::platform {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives a character's six-bit value, or -1 for any other byte. That includes "=", which Update
// handles before calling here.
int DecodeChar(uint8_t C) {
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= 'a' && C <= 'z') return C - 'a' + 26;
  if (C >= '0' && C <= '9') return C - '0' + 52;
  if (C == '+') return 62;
  if (C == '/') return 63;
  return -1;
}

// Packs one to three bytes into the top of a 24-bit value, missing ones as zero, and cuts it into
// four six-bit indexes. The single byte 0x4D gives 19, 16 and two pads: "TQ==". In[0] is read
// unchecked, so Count must be at least 1.
void EncodeGroup(const uint8_t* In, int Count, ByteArray& Out) {
  const uint32_t V = (uint32_t(In[0]) << 16) | (Count > 1 ? uint32_t(In[1]) << 8 : 0) | (Count > 2 ? In[2] : 0);
  Out.push_back(static_cast<uint8_t>(Alphabet[(V >> 18) & 63]));
  Out.push_back(static_cast<uint8_t>(Alphabet[(V >> 12) & 63]));
  Out.push_back(static_cast<uint8_t>(Count > 1 ? Alphabet[(V >> 6) & 63] : '='));
  Out.push_back(static_cast<uint8_t>(Count > 2 ? Alphabet[V & 63] : '='));
}

}  // namespace

ByteArray TBase64Encoder::Update(std::span<const uint8_t> Data) {
  ByteArray Out;
  Out.reserve((Data.size() + 2) / 3 * 4 + 4);
  size_t I = 0;
  // Completes the group left by the previous call first, so the text is the same however the input
  // is cut into pieces.
  while (FPendingCount > 0 && FPendingCount < 3 && I < Data.size()) {
    if (FPendingCount == 2) {
      const uint8_t Group[3] = {FPending[0], FPending[1], Data[I++]};
      EncodeGroup(Group, 3, Out);
      FPendingCount = 0;
    } else {
      FPending[FPendingCount++] = Data[I++];
    }
  }
  for (; I + 3 <= Data.size(); I += 3) EncodeGroup(Data.data() + I, 3, Out);
  // Bytes remain here only if the loop above left FPending empty, so at most two are stored and
  // its two places suffice.
  for (; I < Data.size(); ++I) FPending[FPendingCount++] = Data[I];
  return Out;
}

ByteArray TBase64Encoder::Final() {
  ByteArray Out;
  if (FPendingCount > 0) EncodeGroup(FPending, FPendingCount, Out);
  FPendingCount = 0;
  return Out;
}

template <class TBytes>
bool TBase64Decoder::Update(std::span<const uint8_t> Text, TBytes& Out) {
  for (const uint8_t C : Text) {
    if (C == 0 || C == '\t' || C == '\n' || C == '\r' || C == ' ') continue;
    if (C == '=') {
      // Padding completes a group of two or three characters.
      if (FCount + FPadding < 2 || ++FPadding > 2 || FCount + FPadding > 4) return false;
      // Two characters hold 12 bits and three hold 18; the shifts drop the 4 or 2 filler bits.
      // "TQ==" gives 19 * 64 + 16 = 1232, and 1232 >> 4 is 0x4D.
      if (FCount + FPadding == 4) {
        if (FCount == 2) Out.push_back(static_cast<uint8_t>(FBits >> 4));
        if (FCount == 3) {
          Out.push_back(static_cast<uint8_t>(FBits >> 10));
          Out.push_back(static_cast<uint8_t>(FBits >> 2));
        }
        FCount = 4;  // closed: nothing may follow
      }
      continue;
    }
    const int V = DecodeChar(C);
    if (V < 0 || FPadding > 0) return false;
    FBits = (FBits << 6) | static_cast<uint32_t>(V);
    if (++FCount == 4) {
      Out.push_back(static_cast<uint8_t>(FBits >> 16));
      Out.push_back(static_cast<uint8_t>(FBits >> 8));
      Out.push_back(static_cast<uint8_t>(FBits));
      FBits = 0;
      FCount = 0;
    }
  }
  return true;
}

template <class TBytes>
bool TBase64Decoder::Final(TBytes& Out) {
  // Without padding, two or three leftover characters still yield bytes, but one holds only six
  // bits and is refused. With padding, FCount is 4 only after Update closed the group, so "TQ="
  // fails.
  bool Ok = true;
  if (FPadding == 0) {
    if (FCount == 1) Ok = false;
    if (FCount == 2) Out.push_back(static_cast<uint8_t>(FBits >> 4));
    if (FCount == 3) {
      Out.push_back(static_cast<uint8_t>(FBits >> 10));
      Out.push_back(static_cast<uint8_t>(FBits >> 2));
    }
  } else if (FCount != 4) {
    Ok = false;
  }
  Reset();
  return Ok;
}

ByteArray Base64Encode(std::span<const uint8_t> Data) {
  TBase64Encoder Encoder;
  ByteArray Text = Encoder.Update(Data);
  const ByteArray Tail = Encoder.Final();
  Text.insert(Text.end(), Tail.begin(), Tail.end());
  return Text;
}

template <class TBytes>
bool Base64Decode(std::span<const uint8_t> Text, TBytes& Out) {
  TBase64Decoder Decoder;
  Out.clear();
  // On failure Out keeps the bytes decoded before the error.
  return Decoder.Update(Text, Out) && Decoder.Final(Out);
}

// The template bodies stand in this source file, so other files can link only the byte types
// instantiated here; a new type needs its own lines.
template bool TBase64Decoder::Update(std::span<const uint8_t>, ByteArray&);
template bool TBase64Decoder::Update(std::span<const uint8_t>, TSecretBytes&);
template bool TBase64Decoder::Final(ByteArray&);
template bool TBase64Decoder::Final(TSecretBytes&);
template bool Base64Decode(std::span<const uint8_t>, ByteArray&);
template bool Base64Decode(std::span<const uint8_t>, TSecretBytes&);

}  // namespace corvane::platform
