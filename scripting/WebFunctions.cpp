// HTTP and HTTPS requests for scripts. Plain HTTP answers come back whatever their status and
// are never redirected; HTTPS follows redirections, on https only, and counts only success.
#include <iconv.h>
#include <strings.h>

#include <cctype>
#include <optional>

#include "platform/Charset.h"
#include "platform/Streams.h"
#include "scripting/Curl.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Windows; U; Windows NT 5.1; en-US) Corvane/6.0";
constexpr long MaxRedirections = 30;

bool IsHttps(const std::string& URL) { return URL.size() > 5 && ::strncasecmp(URL.c_str(), "https", 5) == 0; }

// The charset parameter of a content type, lower case; empty when there is none.
std::string CharsetOf(const char* ContentType) {
  if (ContentType == nullptr) return {};
  std::string Type(ContentType);
  for (char& C : Type) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  const size_t At = Type.find("charset=");
  if (At == std::string::npos) return {};
  // Skips the 8 characters of "charset=". For text/html; charset="UTF-8" the lower-cased rest is
  // "utf-8" in quotes, and the quotes are taken off below.
  std::string Charset = Type.substr(At + 8);
  Charset = Charset.substr(0, Charset.find_first_of("; \t"));
  if (Charset.size() >= 2 && Charset.front() == '"' && Charset.back() == '"') Charset = Charset.substr(1, Charset.size() - 2);
  return Charset;
}

// Decodes and encodes again, so the result is what the UTF-16 conversion made of the bytes and not
// the raw input.
std::string SanitisedUTF8(const std::string& Bytes) { return platform::UTF16ToUTF8(platform::UTF8ToUTF16(Bytes)); }

// Bytes in Charset as UTF-8; nothing when the charset is unknown or the bytes do not convert.
std::optional<std::string> ConvertCharset(const std::string& Bytes, const std::string& Charset) {
  const iconv_t Converter = ::iconv_open("UTF-8", Charset.c_str());
  // iconv_open reports failure as -1 cast to its handle type, not as null.
  if (Converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four output bytes for each input byte, plus a reserve. Should that still be too little, iconv
  // fails and the caller falls back to Latin.
  std::string Result(Bytes.size() * 4 + 16, '\0');
  char* In = const_cast<char*>(Bytes.data());
  size_t InLeft = Bytes.size();
  char* Out = Result.data();
  size_t OutLeft = Result.size();
  const size_t Done = ::iconv(Converter, &In, &InLeft, &Out, &OutLeft);
  ::iconv_close(Converter);
  if (Done == static_cast<size_t>(-1)) return std::nullopt;
  // OutLeft is the unused rest of the buffer. With 10 input bytes the buffer has 56, and 44 left
  // over means a text of 12.
  Result.resize(Result.size() - OutLeft);
  return Result;
}

// An HTTPS body as the answer's character set says (Latin when it names none).
std::string DecodeByCharset(const std::string& Bytes, const std::string& Charset) {
  // ASCII is a subset of UTF-8, so both take the same path.
  if (Charset == "utf-8" || Charset == "utf8" || Charset == "us-ascii") return SanitisedUTF8(Bytes);
  if (Charset.empty() || Charset == "iso-8859-1" || Charset == "windows-1252") return platform::AnsiToUTF8(Bytes);
  if (std::optional<std::string> Converted = ConvertCharset(Bytes, Charset)) return SanitisedUTF8(*Converted);
  return platform::AnsiToUTF8(Bytes);
}

// Does the work of HttpGet and HttpPost; a null PostBody means GET. On failure it returns false
// and leaves ResultCode and Response as they were.
bool Request(const std::string& URL, const std::string* PostBody, int32_t& ResultCode, THttpResponse& Response,
             int32_t Timeout) {
  const bool Secure = IsHttps(URL);
  std::string Body;
  // libcurl keeps only a pointer to the POST data, so this text must stay alive and unchanged
  // until Perform returns. Body must outlive the transfer in the same way.
  std::string PostBytes;
  TCurl Curl;
  Curl.Set(CURLOPT_URL, URL.c_str());
  Curl.Set(CURLOPT_USERAGENT, UserAgent);
  Curl.Set(CURLOPT_PROTOCOLS_STR, Secure ? "https" : "http");
  // Milliseconds for the whole transfer; zero or a negative value sets no limit here.
  if (Timeout > 0) Curl.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(Timeout));
  Curl.Set(CURLOPT_WRITEFUNCTION, &CollectBody);
  Curl.Set(CURLOPT_WRITEDATA, static_cast<void*>(&Body));
  if (Secure) {
    // A redirection never leaves https.
    Curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Curl.Set(CURLOPT_FOLLOWLOCATION, 1L);
    Curl.Set(CURLOPT_MAXREDIRS, MaxRedirections);
    Curl.Set(CURLOPT_ACCEPT_ENCODING, "identity");
  }
  if (PostBody != nullptr) {
    PostBytes = platform::UTF8ToAnsi(*PostBody);
    Curl.Set(CURLOPT_POST, 1L);
    Curl.Set(CURLOPT_POSTFIELDS, PostBytes.c_str());
    // With an explicit size libcurl does not look for a terminating zero, so a zero byte in the
    // data does not cut it short.
    Curl.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(PostBytes.size()));
  }
  if (Curl.Perform() != CURLE_OK) return false;
  const long Code = Curl.ResponseCode();
  // A 404 over https is a failure, whereas over plain http it is returned as true with ResultCode
  // 404.
  if (Secure && Code >= 400) return false;

  ResultCode = static_cast<int32_t>(Code);
  if (Response.Stream != nullptr) {
    // A plain answer is written from the start of the stream, an https one from its current
    // position. Neither is converted: a stream receives the raw bytes.
    if (!Secure) Response.Stream->SetPosition(0);
    Response.Stream->WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
  } else if (Secure) {
    char* ContentType = nullptr;
    // The text belongs to the curl handle, so it is used while Curl still exists and is not freed
    // here.
    curl_easy_getinfo(Curl.Get(), CURLINFO_CONTENT_TYPE, &ContentType);
    Response.Text = DecodeByCharset(Body, CharsetOf(ContentType));
  } else {
    Response.Text = platform::AnsiToUTF8(Body);
  }
  return true;
}

}  // namespace

bool HttpGet(const std::string& URL, int32_t& ResultCode, THttpResponse& Response, int32_t Timeout) {
  return Request(URL, nullptr, ResultCode, Response, Timeout);
}

bool HttpPost(const std::string& URL, const std::string& Params, int32_t& ResultCode, THttpResponse& Response,
              int32_t Timeout) {
  // The address is never null, so empty Params still send a POST, with an empty body.
  return Request(URL, &Params, ResultCode, Response, Timeout);
}

}  // namespace corvane::scripting
