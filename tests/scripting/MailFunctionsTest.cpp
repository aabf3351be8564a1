// SendMail against a local SMTP sink: clear text, STARTTLS, TLS from the start, logins,
// attachments, and the failures that give false.
#include <gtest/gtest.h>

#include <filesystem>

#include "scripting/ScriptFunctions.h"
#include "tests/scripting/PeerProcess.h"
#include "tests/scripting/ScriptTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::scripting {
namespace {

// Runs SendMail against an SMTP sink in a child process and judges it by its result and by the
// records the sink leaves on disk. A test starts a sink, stores that sink's port with Configure,
// calls SendMail and reads the messages back through Received. The stored settings, the inbox
// folder and the SSL_CERT_FILE variable are shared by the steps of a test, so Configure must run
// again whenever a new sink brings a new port.
class MailFunctionsInterop : public test::TScriptDataTest {
protected:
  MailFunctionsInterop() {
    const corvane::test::TChildResult Made = corvane::test::RunChild(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key, "-out", Cert, "-days", "1",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_EQ(Made.ExitCode, 0) << Made.Err;
    // The row carries only its key, so a test that has not yet called Configure runs with no SMTP
    // host set.
    Database->DBObj.Prepare("INSERT INTO MAINCFG (CCONFID) VALUES (?)").Bind(core::GlobalID).Execute();
    ForceDirectories(Inbox);
    // OpenSSL takes its trusted roots from this variable. The certificate signs itself, so listing
    // it here is what lets verification succeed.
    Env.Set("SSL_CERT_FILE", Cert.c_str());
  }

  // Reads the stored settings first and changes only the mail fields, so the rest is written back
  // as it was. TLSMode is 0 for clear text, 1 for TLS from the start and 2 for STARTTLS. The
  // password goes to WriteConf as its own argument.
  void Configure(int Port, int32_t TLSMode, const std::string& Login = "", const std::string& Password = "") {
    core::TMainConf Conf;
    Database->ReadConf(Conf);
    Conf.VedSMTPSrv = "127.0.0.1";
    Conf.VedSender = "corvane@example.org";
    Conf.VedSMTPUser = Login;
    Conf.VseSMTPPort = Port;
    Conf.VcbSMTPTLS = TLSMode;
    Database->WriteConf(Conf, Password);
  }

  // The inbox becomes the script's first argument, ahead of the options. The constructor waits for
  // the port, so the sink is listening on return. The caller must keep the pointer, because
  // destroying it ends the process.
  std::unique_ptr<test::TPeerProcess> Sink(std::vector<std::string> Args) {
    Args.insert(Args.begin(), Inbox);
    auto Peer = std::make_unique<test::TPeerProcess>("smtp_sink.py", Args);
    EXPECT_NE(Peer->Port(), 0);
    return Peer;
  }

  // The sink's records of the messages it accepted, in order.
  std::vector<std::string> Received() const {
    std::vector<std::string> Messages;
    // Counts up from 1 and stops at the first missing number, so a gap would hide later messages.
    for (int N = 1; FileExists(Inbox + "/msg-" + std::to_string(N) + ".json"); ++N) {
      Messages.push_back(FileToString(Inbox + "/msg-" + std::to_string(N) + ".json"));
    }
    return Messages;
  }

  // These are set before the constructor body runs, which already passes Key and Cert to openssl.
  std::string Cert = Temp.File("cert.pem"), Key = Temp.File("key.pem"), Inbox = Temp.File("inbox");
};

// Searches the raw JSON, so expected parts must carry JSON escapes: a quote inside a message
// appears as \" and a line break as the two characters \n.
bool Holds(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

TEST_F(MailFunctionsInterop, ClearTextMailWithAttachment) {
  const auto Peer = Sink({});
  Configure(Peer->Port(), 0);
  const std::string Attachment = Temp.Write("report.txt", "attached words");
  // A line holding a single dot ends the message in SMTP. Unless the client escapes it, the sink
  // would stop there and "line three" would be lost.
  EXPECT_TRUE(SendMail("a@example.org, b@example.net", "Grüße", "line one\n.\nline three", Attachment));
  EXPECT_TRUE(SendMail("a@example.org", "no file\r\nBcc: evil@example.com", "text", Temp.File("missing.txt")));
  const std::vector<std::string> Mail = Received();
  ASSERT_EQ(Mail.size(), 2u);
  EXPECT_TRUE(Holds(Mail[0], "\"from\": \"<corvane@example.org>\""));
  EXPECT_TRUE(Holds(Mail[0], "\"rcpt\": [\"<a@example.org>\", \"<b@example.net>\"]"));
  EXPECT_TRUE(Holds(Mail[0], "\"tls\": false"));
  // The header carries the UTF-8 bytes of the subject in base64: the seven bytes of "Grüße" become
  // R3LDvMOfZQ==.
  EXPECT_TRUE(Holds(Mail[0], "Subject: =?UTF-8?B?R3LDvMOfZQ==?="));
  EXPECT_TRUE(Holds(Mail[0], "To: a@example.org, b@example.net"));
  EXPECT_TRUE(Holds(Mail[0], "filename=\\\"report.txt\\\""));
  EXPECT_TRUE(Holds(Mail[0], "YXR0YWNoZWQgd29yZHM="));  // the attachment in base64
  EXPECT_TRUE(Holds(Mail[0], "line three"));
  // No attachment for a missing file, and a line break in a header starts no new header.
  EXPECT_FALSE(Holds(Mail[1], "filename="));
  EXPECT_FALSE(Holds(Mail[1], "\\nBcc:"));
  // CR and LF each become one space, hence the two spaces before "Bcc:", which stays part of the
  // subject.
  EXPECT_TRUE(Holds(Mail[1], "Subject: no file  Bcc: evil@example.com"));
}

TEST_F(MailFunctionsInterop, TlsModesAndLogins) {
  {
    const auto Peer = Sink({"--starttls", Cert, Key, "--auth", "mailer:pw"});
    Configure(Peer->Port(), 2, "mailer", "pw");
    EXPECT_TRUE(SendMail("x@example.org", "s", "t", ""));
    // Same sink and port, only the password differs, so the failure can come only from the login.
    Configure(Peer->Port(), 2, "mailer", "wrong");
    EXPECT_FALSE(SendMail("x@example.org", "s", "t", ""));
  }
  {
    const auto Peer = Sink({"--implicit", Cert, Key});
    Configure(Peer->Port(), 1);
    EXPECT_TRUE(SendMail("y@example.org", "s", "t", ""));
    // A certificate that no trusted authority signed fails the connection.
    Env.Set("SSL_CERT_FILE", nullptr);
    EXPECT_FALSE(SendMail("y@example.org", "s", "t", ""));
    // Trust is restored so that the next case fails for the missing STARTTLS and not for the
    // certificate.
    Env.Set("SSL_CERT_FILE", Cert.c_str());
  }
  {
    // STARTTLS asked for but not offered: nothing goes out in clear text.
    const auto Peer = Sink({});
    Configure(Peer->Port(), 2);
    EXPECT_FALSE(SendMail("z@example.org", "s", "t", ""));
  }
  const std::vector<std::string> Mail = Received();
  // Five sends were tried over three sinks sharing one inbox; only the two that returned true may
  // have left a record.
  ASSERT_EQ(Mail.size(), 2u);
  EXPECT_TRUE(Holds(Mail[0], "\"user\": \"mailer\""));
  EXPECT_TRUE(Holds(Mail[0], "\"tls\": true"));
  EXPECT_TRUE(Holds(Mail[1], "\"rcpt\": [\"<y@example.org>\"]"));
  EXPECT_TRUE(Holds(Mail[1], "\"tls\": true"));
}

TEST_F(MailFunctionsInterop, IncompleteSettingsOrNoServerGiveFalse) {
  EXPECT_FALSE(SendMail("a@example.org", "s", "t", ""));  // no host in the settings
  Configure(1, 0);
  EXPECT_FALSE(SendMail("a@example.org", "s", "t", ""));  // nobody listens
  const auto Peer = Sink({});
  Configure(Peer->Port(), 0);
  // The sink is up and configured here, so the blank entries around the comma are the sole reason
  // to fail.
  EXPECT_FALSE(SendMail(" , ", "s", "t", ""));  // no recipient
  EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace corvane::scripting
