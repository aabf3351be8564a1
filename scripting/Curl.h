// The libcurl handles that the mail and web functions use, released when they go, with the
// settings every transfer shares: no signals (transfers run on session threads), certificate
// checks on, the trusted authorities of the system or of $SSL_CERT_FILE.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::scripting {

struct TCurlEasyDeleter {
  void operator()(CURL* Handle) const noexcept { curl_easy_cleanup(Handle); }
};
struct TCurlListDeleter {
  void operator()(curl_slist* List) const noexcept { curl_slist_free_all(List); }
};
using TCurlList = std::unique_ptr<curl_slist, TCurlListDeleter>;

class TCurl {
public:
  // Raises when libcurl cannot make a handle.
  TCurl();
  CURL* Get() const noexcept { return FHandle.get(); }

  template <class T>
  void Set(CURLoption Option, T Value) {
    if (curl_easy_setopt(FHandle.get(), Option, Value) != CURLE_OK) Failed(Option);
  }
  CURLcode Perform() { return curl_easy_perform(FHandle.get()); }
  long ResponseCode() const;

private:
  [[noreturn]] static void Failed(CURLoption Option);

  std::unique_ptr<CURL, TCurlEasyDeleter> FHandle;
};

// Appends Text to List (a new list when empty).
void AppendTo(TCurlList& List, const std::string& Text);

// Collects a body up to the longest text a script may hold; a longer body ends the transfer.
size_t CollectBody(char* Data, size_t Size, size_t Count, void* Body);

}  // namespace corvane::scripting
