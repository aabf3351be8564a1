// XML key-value documents: the value codec, the strict reader, and RSA / DSA key round trips
// checked against documents written independently from the same keys.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/encodings/XMLKeyValue.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto::test {
namespace {

// Compares the XML form of keys with fixture documents and with keys generated on the spot. The
// first tests cover the layers underneath, the Base64 value codec and the element reader,
// including the error text each one raises. The key tests then go through SaveToXML and
// LoadFromXML in both directions, for full, public and partial documents.
std::string Fixture(const std::string& Name) { return platform::StringOf(ReadFixture(Name)); }

// The text between <Name> and </Name>.
std::string Element(const std::string& Doc, const std::string& Name) {
  // The 2 skips the angle brackets, so "Modulus" moves on 9 characters. Searching with the
  // brackets keeps "P" from matching inside "DP". The element must be present and written without
  // attributes or prefix.
  const size_t Start = Doc.find("<" + Name + ">") + Name.size() + 2;
  return Doc.substr(Start, Doc.find("</" + Name + ">") - Start);
}

TEST(XMLKeyValueTest, ValueCodec) {
  // Leading zero bytes are dropped before encoding: 00 80 01 is written as 80 01, which is gAE=. A
  // value of nothing but zeros becomes empty text.
  EXPECT_EQ(BytesToXMLValue(ByteArray{0x00, 0x80, 0x01}), "gAE=");
  EXPECT_EQ(BytesToXMLValue(ByteArray{0x01, 0x00, 0x01}), "AQAB");
  EXPECT_EQ(BytesToXMLValue(ByteArray{0x00, 0x00}), "");
  EXPECT_EQ(XMLValueToBytes(""), ByteArray());
  EXPECT_EQ(XMLValueToBytes(" AQ\r\nAB\t"), (ByteArray{0x01, 0x00, 0x01}));
  ByteArray Long(100);
  // Starts at 1 because a leading zero would be lost in encoding and the round trip would not
  // match. The 100 bytes make 136 characters, so the line break at 64 falls inside the text.
  for (size_t I = 0; I < Long.size(); ++I) Long[I] = static_cast<uint8_t>(I + 1);
  std::string Text = BytesToXMLValue(Long);
  Text.insert(64, "\r\n");
  EXPECT_EQ(XMLValueToBytes(Text), Long);
  // In turn: a length that is not a multiple of four, data after padding, too much padding, and a
  // character outside the alphabet.
  for (const char* Bad : {"AQABA", "AQ=B", "A===", "AQ*B"})
    EXPECT_EQ(ErrorOf([&] { XMLValueToBytes(Bad); }), "Decode from Base64 failed.") << Bad;
}

TEST(XMLKeyValueTest, ReaderAcceptsTheDocumentVariants) {
  // Values come back in the order of this list, not of the document; the second case has B before
  // A to show it.
  const std::vector<std::string_view> Names = {"A", "B"};
  struct TCase {
    const char* Doc;
    const char* A;
    const char* B;
  };
  // Also covered: a value split by a comment is joined, an unknown element is skipped, a bound
  // prefix is accepted, and an empty or absent element gives an empty value.
  const TCase Cases[] = {
      {"<K><A>AQAB</A><B>gAE=</B></K>", "AQAB", "gAE="},
      {"<!-- c --><K><!--x--><B>gAE=</B><Other>zz</Other><A>AQ<!-- y -->AB</A></K><!--z-->", "AQAB", "gAE="},
      {"<p:K xmlns:p=\"urn\"><p:A>AQAB</p:A><p:B>gAE=</p:B></p:K>", "AQAB", "gAE="},
      {"<K><A>AQAB</A><B/></K>", "AQAB", ""},
      {"<K><A/><B>gAE=</B></K>", "", "gAE="},
      {"<K/>", "", ""},
  };
  for (const TCase& Case : Cases) {
    const TXMLParamValues Values = ParseXMLKeyValue(Case.Doc, "K", Names);
    // An absent element still has its slot, so the size equals the number of names; the assertion
    // also guards the indexing below.
    ASSERT_EQ(Values.size(), 2u) << Case.Doc;
    EXPECT_EQ(Values[0], XMLValueToBytes(Case.A)) << Case.Doc;
    EXPECT_EQ(Values[1], XMLValueToBytes(Case.B)) << Case.Doc;
  }
}

TEST(XMLKeyValueTest, ReaderRefusesMalformedDocuments) {
  // Cases include unbalanced comments, an XML declaration, a repeated element, a default
  // namespace, a doubled prefix, an end tag differing in case, a wrong root and truncated text.
  for (const char* Doc : {
           "<K><!-- open <A>AQAB</A></K>",
           "--><K><!-- <A>AQAB</A></K>",
           "<?xml version=\"1.0\"?><K><A>AQAB</A></K>",
           "<K><A>AQAB</A><A>AQAB</A></K>",
           "<K xmlns=\"http://example.org/\"><A>AQAB</A></K>",
           "<a:b:K><A>AQAB</A></a:b:K>",
           "<K><A>AQAB</A></k>",
           "<L><A>AQAB</A></L>",
           "<K><A>AQAB</A><>x</></K>",
           "<K><A/x></K>",
           "<K><A",
           "",
       })
    EXPECT_EQ(ErrorOf([&] { ParseXMLKeyValue(Doc, "K", {"A"}); }), "Invalid XML string") << Doc;
  // The structure is sound here, so the codec's error comes through instead of the reader's.
  EXPECT_EQ(ErrorOf([&] { ParseXMLKeyValue("<K><A>AQABA</A></K>", "K", {"A"}); }), "Decode from Base64 failed.");
  // The padding alone fills the size limit, and the two tags push the document 7 characters past
  // it.
  EXPECT_EQ(ErrorOf([&] { ParseXMLKeyValue("<K>" + std::string(MaxXMLKeyDocumentSize, ' ') + "</K>", "K", {"A"}); }),
            "Invalid XML string");
}

TEST(XMLKeyValueTest, RSAKeyMatchesIndependentDocument) {
  TRSAKeyMaterial Key(&PKProvider());
  const ByteArray Der = ReadFixture("rsa1024.der");
  Key.LoadSecret(Der.data(), static_cast<int32_t>(Der.size()));
  const std::string Expected = Fixture("rsa1024.xml");
  EXPECT_EQ(Key.SaveToXML(true), Expected);
  // The public form keeps exactly the modulus and exponent, with the same text as in the full
  // document.
  EXPECT_EQ(Key.SaveToXML(false), "<RSAKeyValue><Modulus>" + Element(Expected, "Modulus") + "</Modulus><Exponent>" +
                                      Element(Expected, "Exponent") + "</Exponent></RSAKeyValue>");

  TRSAKeyMaterial Loaded(&PKProvider());
  Loaded.LoadFromXML(Expected);
  // Saving the loaded key must give back the original DER byte for byte, so no number may be lost
  // or altered on the way through XML.
  EXPECT_EQ(SavedSecret(Loaded), Der);

  // n, e, p and q alone: d, the CRT values and qInv are computed.
  TRSAKeyMaterial FromPrimes(&PKProvider());
  FromPrimes.LoadFromXML("<RSAKeyValue><Modulus>" + Element(Expected, "Modulus") + "</Modulus><Exponent>" +
                         Element(Expected, "Exponent") + "</Exponent><P>" + Element(Expected, "P") + "</P><Q>" +
                         Element(Expected, "Q") + "</Q></RSAKeyValue>");
  const std::string Rebuilt = FromPrimes.SaveToXML(true);
  for (const char* Name : {"Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ"})
    EXPECT_EQ(Element(Rebuilt, Name), Element(Expected, Name)) << Name;

  // D with just one of the CRT values is refused, while D alone, or P and Q alone, is enough to
  // load a key.
  EXPECT_EQ(ErrorOf([&] {
              Loaded.LoadFromXML("<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent><D>AQAB</D>"
                                 "<DP>AQAB</DP></RSAKeyValue>");
            }),
            "Invalid secret key");
  EXPECT_EQ(ErrorOf([&] { Loaded.LoadFromXML("<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>"); }),
            "Invalid XML string");
}

TEST(XMLKeyValueTest, GeneratedRSAKeysRoundTrip) {
  TRSAKeyMaterial Key(&PKProvider());
  Key.Generate(512);
  for (const bool Private : {true, false}) {
    TRSAKeyMaterial Loaded(&PKProvider());
    Loaded.LoadFromXML(Key.SaveToXML(Private));
    EXPECT_EQ(Loaded.SecretKey(), Private);
    // The second argument is true only in the public pass, where Loaded has no secret part to
    // compare.
    EXPECT_TRUE(Loaded.Equals(Key, !Private));
    EXPECT_EQ(Loaded.SaveToXML(Private), Key.SaveToXML(Private));
  }
  // The short n, e, d form comes back in the three-element layout.
  const std::string Doc = Key.SaveToXML(true);
  const std::string Short = "<RSAKeyValue><Modulus>" + Element(Doc, "Modulus") + "</Modulus><Exponent>" +
                            Element(Doc, "Exponent") + "</Exponent><D>" + Element(Doc, "D") + "</D></RSAKeyValue>";
  TRSAKeyMaterial FromShort(&PKProvider());
  FromShort.LoadFromXML(Short);
  EXPECT_TRUE(FromShort.SecretKey());
  // Without primes the saved document holds only the modulus, exponent and D; the missing elements
  // are neither rebuilt nor written as empty ones.
  EXPECT_EQ(FromShort.SaveToXML(true), Short);
  // A key that holds nothing saves as an empty string, not as a document with empty elements.
  EXPECT_EQ(TRSAKeyMaterial(&PKProvider()).SaveToXML(true), "");
}

TEST(XMLKeyValueTest, DSAKeysRoundTrip) {
  TDSAKeyMaterial Key(&PKProvider());
  const ByteArray Der = ReadFixture("dsa1024.der");
  Key.LoadSecret(Der.data(), static_cast<int32_t>(Der.size()));
  const std::string Expected = Fixture("dsa1024.xml");
  EXPECT_EQ(Key.SaveToXML(true), Expected);
  TDSAKeyMaterial Loaded(&PKProvider());
  Loaded.LoadFromXML(Expected);
  EXPECT_EQ(SavedSecret(Loaded), Der);

  TDSAKeyMaterial Generated(&PKProvider());
  Generated.Generate(1024);
  for (const bool Private : {true, false}) {
    TDSAKeyMaterial Copy(&PKProvider());
    Copy.LoadFromXML(Generated.SaveToXML(Private));
    EXPECT_EQ(Copy.SecretKey(), Private);
    EXPECT_TRUE(Copy.Equals(Generated, !Private));
    // Asks for the secret form in both passes: a copy loaded from the public document has no
    // secret to write and must still produce the public one.
    EXPECT_EQ(Copy.SaveToXML(true), Generated.SaveToXML(Private));
  }
  // Y is absent, and a DSA document cannot be loaded without it.
  EXPECT_EQ(ErrorOf([&] { Loaded.LoadFromXML("<DSAKeyValue><P>AQAB</P><Q>AQAB</Q><G>AQAB</G></DSAKeyValue>"); }),
            "Invalid XML string");
  EXPECT_EQ(TDSAKeyMaterial(&PKProvider()).SaveToXML(false), "");
}

}  // namespace
}  // namespace corvane::crypto::test
