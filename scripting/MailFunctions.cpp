// Mail from scripts through the mail server of the settings row. TLS mode 1 is TLS from the
// start, mode 2 requires STARTTLS (a server that does not offer it fails the call), any other
// mode talks in clear text, login and password included.
#include <ctime>

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "platform/Base64.h"
#include "platform/Bytes.h"
#include "scripting/Curl.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

struct TMimeDeleter {
  void operator()(curl_mime* Mime) const noexcept { curl_mime_free(Mime); }
};

constexpr int32_t ImplicitTLS = 1;
constexpr int32_t ExplicitTLS = 2;
constexpr long ConnectSeconds = 30;
constexpr long StalledSeconds = 60;

// A header value on one line: line breaks would start headers of the caller's choosing.
std::string OneLine(std::string_view Text) {
  std::string Result;
  for (const char C : Text) Result.push_back(C == '\r' || C == '\n' ? ' ' : C);
  return Result;
}

// Non-ASCII text as one UTF-8 encoded word; ASCII as it is.
std::string HeaderText(std::string_view Text) {
  const std::string Line = OneLine(Text);
  bool Ascii = true;
  for (const char C : Line) Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
  if (Ascii) return Line;
  platform::TBase64Encoder Encoder;
  platform::ByteArray Encoded = Encoder.Update(platform::BytesOf(Line));
  const platform::ByteArray Tail = Encoder.Final();
  Encoded.insert(Encoded.end(), Tail.begin(), Tail.end());
  return "=?UTF-8?B?" + platform::StringOf(Encoded) + "?=";
}

std::string DateHeader() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  ::localtime_r(&Now, &Local);
  char Text[64];
  std::strftime(Text, sizeof(Text), "%a, %d %b %Y %H:%M:%S %z", &Local);
  return std::string("Date: ") + Text;
}

// The addresses of a comma-separated list, blanks trimmed, empty entries dropped.
std::vector<std::string> Recipients(std::string_view List) {
  std::vector<std::string> Result;
  for (const std::string& Entry : core::SplitString(OneLine(List), ',')) {
    const size_t First = Entry.find_first_not_of(" \t");
    if (First == std::string::npos) continue;
    Result.push_back(Entry.substr(First, Entry.find_last_not_of(" \t") - First + 1));
  }
  return Result;
}

bool Send(const std::string& mTo, const std::string& mSubj, const std::string& mText, const std::string& mAtt) {
  std::string Host, Login, Password, Sender;
  int32_t Port = 0, TLSMode = 0;
  {
    core::TCVDBObj Database;
    if (!Database.GetSMTPConf(Host, Login, Password, Sender, Port, TLSMode)) return false;
  }
  const std::vector<std::string> To = Recipients(mTo);
  if (To.empty()) return false;

  TCurl Curl;
  const std::string URL = (TLSMode == ImplicitTLS ? "smtps://" : "smtp://") + Host + ":" + std::to_string(Port);
  Curl.Set(CURLOPT_URL, URL.c_str());
  Curl.Set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  Curl.Set(CURLOPT_USE_SSL, TLSMode == ExplicitTLS ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
  Curl.Set(CURLOPT_CONNECTTIMEOUT, ConnectSeconds);
  Curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl.Set(CURLOPT_LOW_SPEED_TIME, StalledSeconds);
  if (!Login.empty()) {
    Curl.Set(CURLOPT_USERNAME, Login.c_str());
    Curl.Set(CURLOPT_PASSWORD, Password.c_str());
  }
  const std::string From = "<" + OneLine(Sender) + ">";
  Curl.Set(CURLOPT_MAIL_FROM, From.c_str());
  TCurlList Envelope;
  for (const std::string& Address : To) AppendTo(Envelope, "<" + Address + ">");
  Curl.Set(CURLOPT_MAIL_RCPT, Envelope.get());

  TCurlList Headers;
  AppendTo(Headers, DateHeader());
  AppendTo(Headers, "From: " + OneLine(Sender));
  AppendTo(Headers, "To: " + OneLine(mTo));
  AppendTo(Headers, "Subject: " + HeaderText(mSubj));
  Curl.Set(CURLOPT_HTTPHEADER, Headers.get());

  std::unique_ptr<curl_mime, TMimeDeleter> Message(curl_mime_init(Curl.Get()));
  if (!Message) return false;
  curl_mimepart* Body = curl_mime_addpart(Message.get());
  curl_mime_data(Body, mText.data(), mText.size());
  curl_mime_type(Body, "text/plain; charset=utf-8");
  curl_mime_encoder(Body, "quoted-printable");
  if (!mAtt.empty() && FileExists(mAtt)) {
    curl_mimepart* Attachment = curl_mime_addpart(Message.get());
    if (curl_mime_filedata(Attachment, mAtt.c_str()) != CURLE_OK) return false;
    curl_mime_type(Attachment, "application/octet-stream");
    curl_mime_encoder(Attachment, "base64");
  }
  Curl.Set(CURLOPT_MIMEPOST, Message.get());
  return Curl.Perform() == CURLE_OK;
}

}  // namespace

bool SendMail(const std::string& mTo, const std::string& mSubj, const std::string& mText, const std::string& mAtt) {
  try {
    return Send(mTo, mSubj, mText, mAtt);
  } catch (const std::exception&) {
    return false;  // mail never stops a script: a failure is a false result
  }
}

}  // namespace corvane::scripting
