// Small DER helpers shared by the password-based encryption and the private-key container:
// reading an AlgorithmIdentifier node and writing tag-length-value elements.
#pragma once
#include <cstdint>
#include <span>
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

// The complete DER encoding of a parsed node.
platform::ByteArray DEREncoding(const TASN1CustomTag& Tag);
// The node as a primitive of that tag: its content, or false.
bool DERPrimitive(const TASN1CustomTag* Tag, uint8_t TagId, platform::ByteArray& Content);
// A constructed SEQUENCE of 1 or 2 elements, the first an OBJECT IDENTIFIER: its content and
// the complete encoding of the second element (empty when absent).
bool ReadAlgorithmIdentifier(const TASN1CustomTag* Tag, platform::ByteArray& OID, platform::ByteArray& Params);
// Parses Data, which must be exactly one constructed SEQUENCE; null otherwise.
const TASN1ConstrainedTag* ParseDERSequence(TASN1ConstrainedTag& Root, std::span<const uint8_t> Data);
// Tag, length and Content; TSecretBytes as TBytes keeps a secret content wiped.
template <class TBytes = platform::ByteArray>
TBytes DERElement(uint8_t TagId, std::span<const uint8_t> Content) {
  TBytes Out{TagId};
  const platform::ByteArray Length = WriteASN1Length(Content.size());
  Out.insert(Out.end(), Length.begin(), Length.end());
  Out.insert(Out.end(), Content.begin(), Content.end());
  return Out;
}
// SEQUENCE { OID, Params or NULL when empty }.
platform::ByteArray DERAlgorithmIdentifier(std::span<const uint8_t> OID, std::span<const uint8_t> Params);

}  // namespace corvane::crypto
