// DER helpers for AlgorithmIdentifier reading and element writing.
#include "crypto/framework/encodings/DERAlgorithmIdentifier.h"

#include <limits>
#include "crypto/primitives/ASN1.h"

namespace corvane::crypto {

using platform::ByteArray;

// Converts between parsed ASN.1 nodes and DER bytes. Readers check a node's tag before casting it
// and report a mismatch as false or null; writers nest DERElement calls from the inside out. A
// node that fails to save yields an empty array here.
ByteArray DEREncoding(const TASN1CustomTag& Tag) {
  const auto Save = [&](void* Out, int32_t& Size) { return Tag.SaveToBuffer(Out, Size); };
  return platform::SizedCall(Save).value_or(ByteArray{});
}

bool DERPrimitive(const TASN1CustomTag* Tag, uint8_t TagId, ByteArray& Content) {
  if (Tag == nullptr || !Tag->CheckType(TagId, false)) return false;
  Content = static_cast<const TASN1SimpleTag*>(Tag)->Content();
  return true;
}

bool ReadAlgorithmIdentifier(const TASN1CustomTag* Tag, ByteArray& OID, ByteArray& Params) {
  if (Tag == nullptr || !Tag->CheckType(0x30, true)) return false;
  const auto& Seq = static_cast<const TASN1ConstrainedTag&>(*Tag);
  if (Seq.Count() < 1 || Seq.Count() > 2 || !DERPrimitive(Seq.GetField(0), 0x06, OID)) return false;
  // Params keeps its tag and length, so an explicit NULL arrives as 05 00 and differs from an
  // absent element.
  Params = Seq.Count() == 2 ? DEREncoding(*Seq.GetField(1)) : ByteArray{};
  return true;
}

const TASN1ConstrainedTag* ParseDERSequence(TASN1ConstrainedTag& Root, std::span<const uint8_t> Data) {
  if (Data.empty() || Data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  if (!Root.LoadFromBuffer(Data.data(), static_cast<int32_t>(Data.size())) || Root.Count() != 1 ||
      !Root.GetField(0)->CheckType(0x30, true))
    return nullptr;
  // The result points into Root, so Root must outlive it.
  return static_cast<const TASN1ConstrainedTag*>(Root.GetField(0));
}

ByteArray DERAlgorithmIdentifier(std::span<const uint8_t> OID, std::span<const uint8_t> Params) {
  ByteArray Body = DERElement(0x06, OID);
  // Absent parameters are written as NULL, so an identifier read without them gains 05 00 when
  // written back.
  if (Params.empty())
    Body.insert(Body.end(), {0x05, 0x00});
  else
    Body.insert(Body.end(), Params.begin(), Params.end());
  return DERElement(0x30, Body);
}

}  // namespace corvane::crypto
