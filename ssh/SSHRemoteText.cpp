// Texts to and from the peer's bytes.
#include "ssh/SSHRemoteText.h"

#include "platform/Charset.h"

namespace corvane::ssh {

namespace {

// Well-formed UTF-8: every malformed sequence replaced by U+FFFD.
std::string SanitizedUTF8(std::string_view Text) { return platform::UTF16ToUTF8(platform::UTF8ToUTF16(Text)); }

}  // namespace

ByteArray StringToRemoteBytes(std::string_view S, bool UseUTF8, platform::TPlConverter* Converter) {
  if (S.empty()) return {};
  if (Converter != nullptr) return Converter->Convert({reinterpret_cast<const uint8_t*>(S.data()), S.size()});
  // Outgoing UTF-8 is passed on byte for byte without a well-formedness check; only the incoming
  // direction replaces malformed sequences.
  return UseUTF8 ? platform::BytesOf(S) : platform::BytesOf(platform::UTF8ToAnsi(S));
}

std::string RemoteBytesToString(std::span<const uint8_t> Bytes, bool UseUTF8, platform::TPlConverter* Converter) {
  if (Bytes.empty()) return {};
  // The converter's output is sanitised too, so the returned text is well-formed whatever the
  // converter produced.
  if (Converter != nullptr) return SanitizedUTF8(platform::StringOf(Converter->Convert(Bytes)));
  return UseUTF8 ? SanitizedUTF8(platform::StringOf(Bytes)) : platform::AnsiToUTF8(platform::StringOf(Bytes));
}

TSSHRemoteCharset& TSSHRemoteCharset::operator=(const TSSHRemoteCharset& Other) {
  // Copying goes by name and builds new converters, so two objects never share one.
  if (this != &Other) SetName(Other.FName);
  return *this;
}

void TSSHRemoteCharset::SetName(std::string_view Name) {
  if (Name.empty()) {
    FToLocal.reset();
    FFromLocal.reset();
    FName.clear();
    return;
  }
  // Both converters are built in locals first. If the second constructor throws, the first is
  // released and the members still hold the old pair and name.
  auto ToLocal = std::make_unique<platform::TPlConverter>(Name, "UTF-8");
  auto FromLocal = std::make_unique<platform::TPlConverter>("UTF-8", Name);
  FToLocal = std::move(ToLocal);
  FFromLocal = std::move(FromLocal);
  FName = Name;
}

}  // namespace corvane::ssh
