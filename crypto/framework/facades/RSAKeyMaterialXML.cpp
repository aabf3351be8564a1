// RSA key material: the RSAKeyValue XML document.
#include "crypto/framework/facades/RSAKeyMaterial.h"

#include <optional>

#include "crypto/framework/encodings/XMLKeyValue.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Writes the key as an RSAKeyValue document and reads one back, with DER blobs as the step between
// the text and FKey. Saving exports the secret blob, decodes it into its eight numbers and prints
// them, or prints fewer when the blob or the key has fewer. Loading looks at which elements are
// present, picks the matching encoder and imports its blob. Both directions index the values by
// one fixed order.
constexpr std::string_view XMLNames[] = {"Modulus", "Exponent", "D", "P", "Q", "DP", "DQ", "InverseQ"};
// The order has to match XMLNames and also the parameter order of DecodePrivateKey and
// EncodePrivateKey, since the code below uses plain indexes 0 to 7 as well.
enum TXMLValue { xvModulus, xvExponent, xvD, xvP, xvQ, xvDP, xvDQ, xvInverseQ, xvCount };

// The encoder run for the size, then into a buffer; Message when it fails.
template <class TCall>
TSecretBytes EncodeOrFail(TCall&& Call, const char* Message) {
  std::optional<TSecretBytes> Blob = platform::SizedCall<TSecretBytes>(Call);
  if (!Blob) throw EPublicKeyCryptoError(Message);
  return std::move(*Blob);
}

std::string XMLDocument(std::initializer_list<std::pair<std::string_view, std::span<const uint8_t>>> Values) {
  std::string Out = "<RSAKeyValue>";
  for (const auto& [Name, Value] : Values)
    Out += "<" + std::string(Name) + ">" + BytesToXMLValue(Value) + "</" + std::string(Name) + ">";
  return Out + "</RSAKeyValue>";
}

}  // namespace

std::string TRSAKeyMaterial::SaveToXML(bool IncludePrivateKey) {
  // Asking for the private part of a key that has none is no error; the public pair is written
  // instead.
  if (IncludePrivateKey && SecretKey()) {
    const TSecretBytes Blob = ExportBlob(true);
    if (Blob.empty()) Fail("Invalid secret key");
    int32_t Sizes[xvCount] = {};
    // Runs in two passes over the shared Sizes: with null it collects the lengths, with buffers it
    // fills them.
    const auto Decode = [&](TSecretBytes* Values) {
      const auto At = [&](int I) { return Values == nullptr ? nullptr : Values[I].data(); };
      return DecodePrivateKey(Blob.data(), static_cast<int32_t>(Blob.size()), At(0), Sizes[0], At(1), Sizes[1], At(2),
                              Sizes[2], At(3), Sizes[3], At(4), Sizes[4], At(5), Sizes[5], At(6), Sizes[6], At(7),
                              Sizes[7]);
    };
    // The result is not needed, since without buffers only the sizes are of use.
    Decode(nullptr);
    TSecretBytes Values[xvCount];
    // A negative size would turn into a huge size_t, so it is raised to 0 first.
    for (int I = 0; I < xvCount; ++I) Values[I].resize(static_cast<size_t>(std::max(Sizes[I], 0)));
    std::string Out;
    if (Decode(Values)) {
      // Cuts each buffer to the length the second pass reported, so that no spare bytes are
      // encoded into the text.
      for (int I = 0; I < xvCount; ++I) Values[I].resize(static_cast<size_t>(Sizes[I]));
      Out = XMLDocument({{XMLNames[xvModulus], Values[xvModulus]},
                         {XMLNames[xvExponent], Values[xvExponent]},
                         {XMLNames[xvD], Values[xvD]},
                         {XMLNames[xvP], Values[xvP]},
                         {XMLNames[xvQ], Values[xvQ]},
                         {XMLNames[xvDP], Values[xvDP]},
                         {XMLNames[xvDQ], Values[xvDQ]},
                         {XMLNames[xvInverseQ], Values[xvInverseQ]}});
    } else {
      // The blob did not yield all eight values, so the document carries only n, e and d, taken
      // from the key's properties.
      const ByteArray N = PublicModulus(), E = PublicExponent();
      const TSecretBytes D = platform::TakeSecret(PrivateExponent());
      Out = XMLDocument({{XMLNames[xvModulus], N}, {XMLNames[xvExponent], E}, {XMLNames[xvD], D}});
    }
    return Out;
  }
  if (PublicKey()) {
    const ByteArray N = PublicModulus(), E = PublicExponent();
    return XMLDocument({{XMLNames[xvModulus], N}, {XMLNames[xvExponent], E}});
  }
  return {};
}

void TRSAKeyMaterial::LoadFromXML(const std::string& Str) {
  // The old key goes before the text is parsed, so after a failed load it is not there any more.
  Clear();
  const TXMLParamValues Values =
      ParseXMLKeyValue(Str, "RSAKeyValue", std::vector<std::string_view>(std::begin(XMLNames), std::end(XMLNames)));
  // An absent element shows up as an empty value. Modulus and exponent are needed in each of the
  // forms below.
  if (Values.size() != xvCount || Values[xvModulus].empty() || Values[xvExponent].empty())
    Fail("Invalid XML string");
  const auto Data = [&](int I) { return Values[static_cast<size_t>(I)].data(); };
  const auto Size = [&](int I) { return static_cast<int32_t>(Values[static_cast<size_t>(I)].size()); };
  const auto Has = [&](int I) { return !Values[static_cast<size_t>(I)].empty(); };
  const auto Require = [&](std::initializer_list<int> Needed) {
    for (const int I : Needed)
      if (!Has(I)) Fail("Invalid secret key");
  };
  TSecretBytes Blob;
  // The cases run from the fullest form to the barest. One of DP, DQ or InverseQ is enough to
  // demand all the private values, so a document with DP but no DQ fails rather than being
  // completed.
  if (Has(xvDP) || Has(xvDQ) || Has(xvInverseQ)) {
    Require({xvD, xvP, xvQ, xvDP, xvDQ, xvInverseQ});
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3), Data(4),
                                  Size(4), Data(5), Size(5), Data(6), Size(6), Data(7), Size(7), Out, OutSize);
        },
        "Invalid secret key");
  } else if (Has(xvP) || Has(xvQ)) {
    // D may be missing here: its size is then 0, and the encoder computes it from e, p and q along
    // with the other values.
    Require({xvP, xvQ});
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3), Data(4),
                                  Size(4), Out, OutSize);
        },
        "Invalid secret key");
  } else if (!Has(xvD)) {
    const ByteArray AlgID = PublicKeyAlgorithmIdToOID(ALG_SIG_RSA);
    const TSecretBytes Public = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePublicKey(Data(0), Size(0), Data(1), Size(1), AlgID, Out, OutSize, false);
        },
        "Invalid public key");
    FKey->ImportPublic(Public.data(), static_cast<int32_t>(Public.size()), nullptr);
    return;
  } else {
    // D without the primes gives the short n, e, d form.
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Out, OutSize);
        },
        "Invalid secret key");
  }
  FKey->ImportSecret(Blob.data(), static_cast<int32_t>(Blob.size()), nullptr);
}

}  // namespace corvane::crypto
