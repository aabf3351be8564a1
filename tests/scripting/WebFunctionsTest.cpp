// HttpGet and HttpPost against a local Python HTTP server, plain and with TLS.
#include <gtest/gtest.h>

#include "scripting/ScriptFunctions.h"
#include "tests/scripting/PeerProcess.h"
#include "tests/scripting/ScriptTestSupport.h"

namespace corvane::scripting {
namespace {

// Sends requests to two child servers, one speaking plain HTTP and one TLS with a certificate made
// for the test, and compares the success flag, status code and text that come back. The Get and
// Post wrappers put marker values into the output variables first, so that a failed call can be
// shown to have left them alone. The last test makes such calls from a Pascal script, with both
// text and stream results.
constexpr const char* Agent = "Mozilla/3.0 (compatible; Windows; U; Windows NT 5.1; en-US) Corvane/6.0";

struct TAnswer {
  bool Done;
  int32_t Code;
  std::string Text;
};

TAnswer Get(const std::string& URL, int32_t Timeout = 5000) {
  THttpResponse Response{"before", nullptr};
  // No HTTP status is negative, so a -7 that comes back means the call did not write the code.
  int32_t Code = -7;
  const bool Done = HttpGet(URL, Code, Response, Timeout);
  return {Done, Code, Response.Text};
}

TAnswer Post(const std::string& URL, const std::string& Params) {
  THttpResponse Response{"before", nullptr};
  int32_t Code = -7;
  const bool Done = HttpPost(URL, Params, Code, Response, 5000);
  return {Done, Code, Response.Text};
}

void ExpectAnswer(const TAnswer& Answer, bool Done, int32_t Code, const std::string& Text) {
  EXPECT_EQ(Answer.Done, Done);
  EXPECT_EQ(Answer.Code, Code);
  EXPECT_EQ(Answer.Text, Text);
}

class WebFunctionsInterop : public ::testing::Test {
protected:
  // The order matters: the certificate and key files must exist before the TLS server is started
  // with their paths, and the variable must be set before the first HTTPS request. The certificate
  // is self-signed, so naming it in SSL_CERT_FILE makes it its own authority. It carries the IP
  // address as a subject alternative name because the URLs address the server by IP.
  WebFunctionsInterop() {
    const corvane::test::TChildResult Made = corvane::test::RunChild(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key, "-out", Cert, "-days", "1",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // A constructor cannot use ASSERT, which returns from the function, so a failed openssl run is
    // only recorded here.
    EXPECT_EQ(Made.ExitCode, 0) << Made.Err;
    Secure = std::make_unique<test::TPeerProcess>("http_peer.py", std::vector<std::string>{Cert, Key});
    Env.Set("SSL_CERT_FILE", Cert.c_str());
  }

  std::string PlainURL(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Plain.Port()) + Path; }
  std::string SecureURL(const std::string& Path) const {
    return "https://127.0.0.1:" + std::to_string(Secure->Port()) + Path;
  }

  ssh::test::TTempDir Temp;
  std::string Cert = Temp.File("cert.pem"), Key = Temp.File("key.pem");
  test::TPeerProcess Plain{"http_peer.py", {}};
  // A pointer, unlike Plain, because this server can start only after the constructor body has
  // made the certificate.
  std::unique_ptr<test::TPeerProcess> Secure;
  core::TEnvironment Env;
};

TEST_F(WebFunctionsInterop, PlainHttpReturnsEveryAnswerAsItCame) {
  // Without a port the URLs built below would lead nowhere, so the test stops here.
  ASSERT_NE(Plain.Port(), 0);
  ExpectAnswer(Get(PlainURL("/latin")), true, 200, "café €");  // bytes of the ANSI code page
  // Over plain HTTP a completed answer counts as done even with an error status, and the caller
  // gets its code and body. The HTTPS test expects the opposite for the same path.
  ExpectAnswer(Get(PlainURL("/missing")), true, 404, "not here");
  ExpectAnswer(Get(PlainURL("/moved")), true, 301, "moved");  // not followed
  ExpectAnswer(Get(PlainURL("/agent")), true, 200, std::string(Agent) + "|");
  // In the ANSI code page é is the byte E9 and ü is FC, and the space becomes %20. HttpPost leaves
  // encoding to its caller, as the next request with a bare é shows.
  ExpectAnswer(Post(PlainURL("/echo"), "a=1&b=" + HttpEnc("é ü")), true, 200,
               "application/x-www-form-urlencoded|a=1&b=%E9%20%FC");
  ExpectAnswer(Post(PlainURL("/echo"), "raw=é"), true, 200, "application/x-www-form-urlencoded|raw=é");
  // No answer in time, or nobody listening: false, and the variables keep their values.
  ExpectAnswer(Get(PlainURL("/slow"), 300), false, -7, "before");
  ExpectAnswer(Get("http://127.0.0.1:1/"), false, -7, "before");
  // Only HTTP and HTTPS are spoken.
  ExpectAnswer(Get("file:///etc/hostname"), false, -7, "before");
}

TEST_F(WebFunctionsInterop, HttpsFollowsRedirectionsOnHttpsAndCountsOnlySuccess) {
  ASSERT_NE(Secure->Port(), 0);
  ExpectAnswer(Get(SecureURL("/utf8")), true, 200, "café €");  // by the answer's character set
  // Dropping the first five characters removes "https", so this is the same URL with its scheme in
  // upper case.
  ExpectAnswer(Get("HTTPS" + SecureURL("/utf8").substr(5)), true, 200, "café €");
  ExpectAnswer(Get(SecureURL("/missing")), false, -7, "before");
  ExpectAnswer(Get(SecureURL("/moved")), true, 200, "café €");
  ExpectAnswer(Get(SecureURL("/loop")), false, -7, "before");
  // The path carries the port of the running plain server, so the failure cannot be put down to
  // nobody listening there.
  ExpectAnswer(Get(SecureURL("/to-http/" + std::to_string(Plain.Port()))), false, -7, "before");  // no downgrade
  ExpectAnswer(Get(SecureURL("/agent")), true, 200, std::string(Agent) + "|identity");
  ExpectAnswer(Post(SecureURL("/echo"), "raw=é"), true, 200, "application/x-www-form-urlencoded|raw=é");
  // A certificate that no trusted authority signed fails the request.
  Env.Set("SSL_CERT_FILE", nullptr);
  // The same URL succeeded above while the variable was set, so the trusted certificates are not
  // simply kept from the first request.
  ExpectAnswer(Get(SecureURL("/utf8")), false, -7, "before");
}

TEST_F(WebFunctionsInterop, ScriptsGetTextOrStreams) {
  ASSERT_NE(Plain.Port(), 0);
  ASSERT_NE(Secure->Port(), 0);
  core::TSSHSession Session;
  const std::string Script =
      "var Code: Integer; R: Variant; S: TMemoryStream; Text: string;\n"
      "begin\n"
      "  R := '';\n"
      "  if HttpGet('" + PlainURL("/missing") + "', Code, R) then Session.CustomData := IntToStr(Code) + ':' + R;\n"
      "  S := TMemoryStream.Create;\n"
      "  try\n"
      "    S.Write('0123456789', 10);\n"
      "    R := S;\n"
      "    HttpGet('" + PlainURL("/") + "', Code, R, 2000);\n"  // written at the start, not shortened
      "    S.Position := 0; S.Read(Text, S.Size);\n"
      "    Session.CustomData := Session.CustomData + '|' + Text;\n"
      "    HttpPost('" + SecureURL("/echo") + "', 'q=1', Code, R);\n"  // written at the position
      "    S.Position := 0; S.Read(Text, S.Size);\n"
      "    Session.CustomData := Session.CustomData + '|' + Text;\n"
      "  finally\n"
      "    S.Free;\n"
      "  end;\n"
      "  R := 5;\n"
      "  HttpGet('" + PlainURL("/") + "', Code, R);\n"  // neither a text nor a stream: the script stops
      "end.\n";
  const std::string Error = test::RunPascal(Session, Script);
  // The plain answer "ok" replaces the first two of the ten digits and leaves the other eight.
  // Reading the whole stream then moves its position to 10, so the HTTPS answer is added after the
  // existing text.
  EXPECT_EQ(Session.CustomData(),
            "404:not here|ok23456789|ok23456789application/x-www-form-urlencoded|q=1");
  // The prefix "run: " shows that the script compiled and that the last call, given the integer 5
  // for its response, raised the error.
  EXPECT_EQ(Error.rfind("run: Could not convert variant", 0), 0u) << Error;
}

}  // namespace
}  // namespace corvane::scripting
