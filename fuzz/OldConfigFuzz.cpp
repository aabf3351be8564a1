// Fuzzes the readers of the old XML configuration files: the document reader on the settings
// and user-list classes, and the streamed string-list bytes on their own. A document that reads
// must also write again without fault. Only the documented errors may leave the readers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "tools/importer/Config3.h"
#include "tools/importer/StringListStream.h"
#include "tools/importer/UserList3.h"

namespace {

using namespace corvane;

template <class TDocument>
void ReadAndWrite(std::string_view Text) {
  TDocument Document;
  try {
    Document.SetFromXML(Text);
  } catch (const platform::EReadError&) {
    return;
  } catch (const platform::EConvertError&) {
    return;
  }
  Document.AsXML();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  ReadAndWrite<importer::TSSHDConfig>(Text);
  ReadAndWrite<importer::TSSHUserCfg>(Text);
  platform::TStringList Lines;
  try {
    importer::DecodeDefinedProperties(std::span<const uint8_t>(Data, Size), Lines);
  } catch (const platform::EReadError&) {
  }
  return 0;
}
