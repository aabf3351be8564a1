/*
 * Prepares libcurl handles and gathers what transfers send and receive. Constructing a TCurl runs
 * the process-wide initialisation once, creates the handle and applies the shared settings through
 * Set, which raises when libcurl refuses an option. AppendTo grows an owned list, and CollectBody
 * has the form of a libcurl write callback whose user pointer must be a std::string.
 */
#include "scripting/Curl.h"

#include <cstdlib>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/script/Value.h"

namespace corvane::scripting {

namespace {

void InitialiseOnce() {
  static std::once_flag Once;
  // Threads that arrive during the first call wait until it has finished.
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

TCurl::TCurl() {
  InitialiseOnce();
  FHandle.reset(curl_easy_init());
  if (!FHandle) throw platform::EBaseError("Cannot create a transfer handle");
  Set(CURLOPT_NOSIGNAL, 1L);
  Set(CURLOPT_SSL_VERIFYPEER, 1L);
  Set(CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty variable counts as unset.
  if (const char* Authorities = std::getenv("SSL_CERT_FILE"); Authorities != nullptr && *Authorities != '\0') {
    Set(CURLOPT_CAINFO, Authorities);
  }
}

long TCurl::ResponseCode() const {
  long Code = 0;
  curl_easy_getinfo(FHandle.get(), CURLINFO_RESPONSE_CODE, &Code);
  return Code;
}

void TCurl::Failed(CURLoption Option) {
  throw platform::EBaseError(platform::FormatText("Transfer option %d refused", static_cast<int>(Option)));
}

void AppendTo(TCurlList& List, const std::string& Text) {
  curl_slist* Grown = curl_slist_append(List.get(), Text.c_str());
  // On failure the old list is untouched and List still owns it.
  if (Grown == nullptr) throw std::bad_alloc();
  (void)List.release();
  // For a non-empty list the head is the same node as before, so List had to let go of it first;
  // otherwise reset would free the list it is to keep.
  List.reset(Grown);
}

size_t CollectBody(char* Data, size_t Size, size_t Count, void* Body) {
  auto& Text = *static_cast<std::string*>(Body);
  const size_t Bytes = Size * Count;
  // Returning fewer bytes than were delivered makes libcurl abort the transfer with a write error;
  // Text keeps what came earlier.
  if (Text.size() + Bytes > script::MaxStringLengthOfRun()) return 0;
  Text.append(Data, Bytes);
  return Bytes;
}

}  // namespace corvane::scripting
