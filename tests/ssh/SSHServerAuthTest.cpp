/*
 * Drives the server side of SSH user authentication message by message: the tests build raw
 * requests with TMessage, send them through TAuthClient, and compare the replies with what the
 * server's events were asked. OnAuthAttempt admits a method first, then the event of that method
 * judges the credentials, and OnFurtherAuthNeeded can still hold back a login after a method has
 * passed. Replies are read in the order they were sent, so an expected one has to be taken before
 * the next can be checked. A NextCode() of 0 means that no reply came.
 */
#include <gtest/gtest.h>

#include "crypto/primitives/Random.h"
#include "tests/ssh/TestSSHSession.h"

namespace corvane::ssh::test {
namespace {

TEST(SSHServerAuth, MethodListAttemptsAndRefusals) {
  TAuthClient Client;
  // 22 is 2 + 4 + 16. PartialSuccessIsTiedToOneUserName shows 4 for password and 16 for
  // keyboard-interactive, which leaves 2 for publickey; hostbased is off. The list in the failure
  // message does not follow the order of the bits.
  Client.Server.SetAuthenticationTypes(22);
  std::vector<std::pair<std::string, int32_t>> Attempts;
  Client.Server.OnAuthAttempt = [&](TSSHServer&, const std::string& User, int32_t Type, bool& Accept) {
    Attempts.emplace_back(User, Type);
    // Attempts are accepted whenever the event is raised, so the refusals below are the server's
    // own.
    Accept = true;
  };
  // hostbased is not enabled: no event; the list names the three enabled methods in order.
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("hostbased"));
  auto Payload = Client.NextPayload();
  ASSERT_TRUE(Payload);
  EXPECT_EQ(TAuthClient::Failure(*Payload), std::make_pair(std::string("password,publickey,keyboard-interactive"), false));
  // A name outside the table is attempted as -1 and refused whatever the answer.
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("gssapi-with-mic"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  // Another service, and "none": refused without an event.
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-userauth").Str("password").Bool(false).Str("x"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("none"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  // Four requests were sent and one reached the event, the name outside the table.
  EXPECT_EQ(Attempts, (std::vector<std::pair<std::string, int32_t>>{{"alice", -1}}));
  // Refusals are answers, never errors.
  EXPECT_TRUE(Client.Errors.empty());
  EXPECT_FALSE(Client.Closed);
}

TEST(SSHServerAuth, BannerBeforeAuthenticationAnswersNone) {
  TAuthClient Client;
  Client.Server.SetBannerSendStage(bssBeforeAuth);
  // The handler fills the text and leaves the last string alone, yet the message carries the
  // language tag en-US. The banner goes out in answer to the first request and ahead of its
  // failure, so it must be read first or the failure code would not match.
  Client.Server.OnAuthBanner = [](TSSHServer&, const std::string&, int32_t, std::string& Banner, std::string&) {
    Banner = "Welcome";
  };
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("none"));
  auto Banner = Client.NextPayload();
  ASSERT_TRUE(Banner);
  TSSHReader Reader(*Banner);
  EXPECT_EQ(Reader.ReadByte(), SSH_MSG_USERAUTH_BANNER);
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "Welcome");
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "en-US");
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
}

TEST(SSHServerAuth, PasswordsAndPasswordChange) {
  TAuthClient Client;
  Client.Server.SetChangePwdPrompt("Your password has expired");
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  // Accept and Force together mean that the password is right but must be changed: "old" sets both
  // and gets a change request, "good" sets only Accept, and anything else is refused.
  Client.Server.OnAuthPassword = [](TSSHServer&, const std::string&, const std::string& Password, bool& Accept,
                                    bool& Force) {
    Accept = Password == "old" || Password == "good";
    Force = Password == "old";
  };
  std::vector<std::string> Changes;
  Client.Server.OnAuthPasswordChange = [&](TSSHServer&, const std::string& User, const std::string& Old,
                                           const std::string& New, bool& Accept) {
    Changes.push_back(User + ":" + Old + ">" + New);
    Accept = true;
  };
  Client.Password("alice", "wrong");
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  EXPECT_EQ(Client.Server.Username(), "");  // a final failure resets the attempt
  Client.Password("alice", "old");
  auto Request = Client.NextPayload();
  ASSERT_TRUE(Request);
  TSSHReader Reader(*Request);
  EXPECT_EQ(Reader.ReadByte(), SSH_MSG_USERAUTH_PASSWD_CHANGEREQ);
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "Your password has expired");
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "");
  EXPECT_EQ(Client.Opened, 0);
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("password").Bool(true)
                  .Str("old").Str("new"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_SUCCESS);
  EXPECT_EQ(Changes, std::vector<std::string>{"alice:old>new"});
  EXPECT_EQ(Client.Opened, 1);
  EXPECT_TRUE(Client.Server.Active());
  // After success a request is dropped without reply.
  Client.Password("alice", "good");
  EXPECT_EQ(Client.NextCode(), 0);
}

// Permission has to be given by a handler; without one the answer is no. The test removes one
// obstacle at a time: first there is no OnAuthAttempt, then no OnAuthPassword, then no
// OnAuthKeyboard, and each stage ends in a failure.
TEST(SSHServerAuth, UnassignedEventsRefuse) {
  TAuthClient Client;
  Client.Password("alice", "wonderland");  // no OnAuthAttempt
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Client.Password("alice", "wonderland");  // no OnAuthPassword
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("keyboard-interactive")
                  .Str("").Str(""));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  EXPECT_EQ(Client.NextCode(), 0);  // once
}

// The public-key road for an RSA and a DSA key: query, PK_OK, signed request. The owner hears of
// every request with what it proves, and an owner that accepts whatever it is asked still gets
// no success from a query, a tampered signature or a wrong algorithm name.
TEST(SSHServerAuth, PublicKeysQueryThenSign) {
  for (const char* KeyFile : {"rsa-pem", "dsa-pem"}) {
    SCOPED_TRACE(KeyFile);
    TAuthClient Client;
    TClientSigner Signer(FixturePath(KeyFile));
    const ByteArray Blob = Signer.Blob();
    const std::string Algorithm = Signer.Algorithm();
    std::vector<std::pair<std::string, TSSHPublicKeyProof>> Asked;
    Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Client.Server.OnAuthPublicKey = [&](TSSHServer&, const std::string& User, TSSHKey& Key, TSSHPublicKeyProof Proof,
                                        bool& Accept) {
      // Accept looks at the user and the key only and ignores Proof, so it stays true for alice's
      // bad signatures. What keeps them out is the server.
      Asked.emplace_back(User, Proof);
      Accept = User == "alice" && BlobOf(Key) == Blob;
    };
    // One builder for both steps: a null Signature writes false and stops after the key blob,
    // which is a query; otherwise the flag is true and the signature follows. Name can differ from
    // the key's real algorithm while the blob stays the same.
    const auto Request = [&](std::string_view User, std::string_view Name, const ByteArray* Signature) {
      TMessage M(SSH_MSG_USERAUTH_REQUEST);
      M.Str(User).Str("ssh-connection").Str("publickey").Bool(Signature != nullptr).Str(Name).Str(Blob);
      if (Signature) M.Str(*Signature);
      Client.Send(M);
    };
    Request("bob", Algorithm, nullptr);
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
    Request("alice", Algorithm, nullptr);
    auto PKOK = Client.NextPayload();
    ASSERT_TRUE(PKOK);
    EXPECT_EQ(*PKOK, TMessage(SSH_MSG_USERAUTH_PK_OK).Str(Algorithm).Str(Blob).Bytes());

    // The signature covers the session identifier, the user, the algorithm name and the key blob,
    // so one made for another connection or user does not fit. The same data is signed again for
    // the final request, which shows that the failures in between leave the session identifier
    // usable.
    const ByteArray Signed = PublicKeySignedData(Client.Server.SessionID(), "alice", Algorithm, Blob);
    ByteArray Tampered = Signer.Sign(Signed);
    Tampered.back() ^= 1;
    Request("alice", Algorithm, &Tampered);
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
    // 256 random bytes in place of a signature.
    ByteArray Forged(256);
    crypto::RandomBytes(Forged.data(), static_cast<int32_t>(Forged.size()));
    // The signature field is itself a pair of strings, the algorithm name and the raw bytes.
    // Fields() gives them without a message code, so the 0 passed here is not sent.
    const ByteArray ForgedBlob = TMessage(0).Str(Algorithm).Str(Forged).Fields();
    Request("alice", Algorithm, &ForgedBlob);
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
    const std::string Other = Algorithm == "ssh-rsa" ? "ssh-dss" : "ssh-rsa";
    // A correct signature over data that carries the other name, sent in a request with that name
    // too. The one thing wrong is that the name does not fit the key, and that alone must lead to
    // a refusal.
    const ByteArray OtherSignature =
        Signer.Sign(PublicKeySignedData(Client.Server.SessionID(), "alice", Other, Blob));
    Request("alice", Other, &OtherSignature);
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);

    const ByteArray Signature = Signer.Sign(Signed);
    Request("alice", Algorithm, &Signature);
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_SUCCESS);
    // One entry per request, six in all. The three refused signatures were still shown to the
    // owner, as pkpRejected, and they did not stop the good signature that came last.
    EXPECT_EQ(Asked, (std::vector<std::pair<std::string, TSSHPublicKeyProof>>{{"bob", pkpQuery},
                                                                             {"alice", pkpQuery},
                                                                             {"alice", pkpRejected},
                                                                             {"alice", pkpRejected},
                                                                             {"alice", pkpRejected},
                                                                             {"alice", pkpVerified}}));
  }
}

TEST(SSHServerAuth, DSSSignatureOfTheWrongSizeIsRefused) {
  TAuthClient Client;
  TClientSigner Signer(FixturePath("dsa-pem"));
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Client.Server.OnAuthPublicKey = [](TSSHServer&, const std::string&, TSSHKey&, TSSHPublicKeyProof, bool& Accept) {
    Accept = true;
  };
  const ByteArray Signed = PublicKeySignedData(Client.Server.SessionID(), "alice", "ssh-dss", Signer.Blob());
  const ByteArray Signature = Signer.Sign(Signed);
  TSSHReader Reader(Signature);
  Reader.ReadStringView();
  // The blob holds the name and then the raw signature. The name is read past, the 40 bytes of r
  // and s are taken, one zero byte is added, and the blob is built again around the result.
  ByteArray Body = Reader.ReadString();
  Body.push_back(0);  // 41 bytes
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("publickey").Bool(true)
                  .Str("ssh-dss").Str(Signer.Blob()).Str(TMessage(0).Str("ssh-dss").Str(Body).Fields()));
  // The first 40 bytes are a correct signature and the owner accepts everything, so the length
  // alone decides. It is an ordinary refusal and the connection stays open.
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  EXPECT_FALSE(Client.Closed);
}

TEST(SSHServerAuth, KeyboardInteractiveRounds) {
  TAuthClient Client;
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  TSSHStringList Submethods;
  Client.Server.OnAuthKeyboard = [&](TSSHServer&, const std::string&, const TSSHStringList& Sub, std::string& Name,
                                     std::string&, TSSHStringList& Requests, std::vector<bool>& Echoes) {
    Submethods = Sub;
    Name = "Login";
    Requests = {"User code: ", "Password: "};
    // Two prompts but one echo flag: the entry that is not given counts as false, so the password
    // prompt goes out without echo, as the expected message below shows.
    Echoes = {true};
  };
  TSSHStringList Asked, Answers;
  Client.Server.OnAuthKeyboardResponse = [&](TSSHServer&, const TSSHStringList& Requests,
                                             const TSSHStringList& Responses, std::string&, std::string&,
                                             TSSHStringList&, std::vector<bool>&, bool& Accept) {
    Asked = Requests;
    Answers = Responses;
    Accept = Responses.size() == 2 && Responses[1] == "secret";
  };
  const auto Begin = [&] {
    Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("keyboard-interactive")
                    .Str("").Str("pam,otp"));
  };
  Begin();
  auto Info = Client.NextPayload();
  ASSERT_TRUE(Info);
  // Name, instruction and language tag come first, then the prompt count, then each prompt with
  // its echo flag. The handler left the instruction empty.
  EXPECT_EQ(*Info, TMessage(SSH_MSG_USERAUTH_INFO_REQUEST).Str("Login").Str("").Str("").U32(2).Str("User code: ")
                       .Bool(true).Str("Password: ").Bool(false).Bytes());
  EXPECT_EQ(Submethods, (TSSHStringList{"pam", "otp"}));
  Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(2).Str("42").Str("wrong"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  EXPECT_EQ(Asked, (TSSHStringList{"User code: ", "Password: "}));
  // A response after the final failure is dropped.
  Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(2).Str("42").Str("secret"));
  EXPECT_EQ(Client.NextCode(), 0);
  // The failure ended the exchange, so a new request is needed before the right answers can count.
  Begin();
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_INFO_REQUEST);
  Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(2).Str("42").Str("secret"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_SUCCESS);
}

// "All methods required": methods that passed count for one user name only.
TEST(SSHServerAuth, PartialSuccessIsTiedToOneUserName) {
  TAuthClient Client;
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Client.Server.OnAuthPassword = [](TSSHServer&, const std::string&, const std::string& Password, bool& Accept,
                                    bool&) { Accept = Password == "good"; };
  Client.Server.OnAuthKeyboard = [](TSSHServer&, const std::string&, const TSSHStringList&, std::string&,
                                    std::string&, TSSHStringList& Requests, std::vector<bool>&) {
    Requests = {"Code: "};
  };
  Client.Server.OnAuthKeyboardResponse = [](TSSHServer&, const TSSHStringList&, const TSSHStringList& Responses,
                                            std::string&, std::string&, TSSHStringList&, std::vector<bool>&,
                                            bool& Accept) { Accept = Responses.at(0) == "123"; };
  std::vector<std::pair<std::string, int32_t>> Seen;
  Client.Server.OnFurtherAuthNeeded = [&](TSSHServer&, const std::string& User, int32_t Passed, bool& Needed) {
    Seen.emplace_back(User, Passed);
    // Password is 4 and keyboard-interactive 16, so more is needed until Passed is exactly 20.
    // Until then an accepted method is answered by a failure with the partial-success flag set.
    Needed = Passed != (SSH_AUTH_TYPE_PASSWORD | SSH_AUTH_TYPE_KEYBOARD);
  };
  const auto Keyboard = [&](std::string_view User) {
    Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str(User).Str("ssh-connection").Str("keyboard-interactive")
                    .Str("").Str(""));
    EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_INFO_REQUEST);
    Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(1).Str("123"));
  };
  Client.Password("alice", "good");
  auto Payload = Client.NextPayload();
  ASSERT_TRUE(Payload);
  EXPECT_EQ(TAuthClient::Failure(*Payload).second, true);
  // Passed starts again at 16 for bob. Carrying over alice's 4 would make 20 and log bob in
  // without his password.
  Keyboard("bob");  // alice's password does not count for bob
  Payload = Client.NextPayload();
  ASSERT_TRUE(Payload);
  EXPECT_EQ(TAuthClient::Failure(*Payload).second, true);
  Client.Password("bob", "wrong");  // a refusal in between keeps bob's keyboard success
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  Client.Send(TMessage(SSH_MSG_SERVICE_REQUEST).Str("ssh-userauth"));  // and so does asking for the service again
  EXPECT_EQ(Client.NextCode(), SSH_MSG_SERVICE_ACCEPT);
  Client.Password("bob", "good");
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_SUCCESS);
  // Three passes, three entries: the wrong password did not raise the event, and bob's last entry
  // is 16 + 4 = 20.
  EXPECT_EQ(Seen, (std::vector<std::pair<std::string, int32_t>>{{"alice", 4}, {"bob", 16}, {"bob", 20}}));
  EXPECT_EQ(Client.Server.Username(), "bob");
}

// paramiko asks for the service before every attempt; once logged in, nothing is offered.
TEST(SSHServerAuth, ServiceAskedAgainBeforeEachAttempt) {
  TAuthClient Client;
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Client.Server.OnAuthPassword = [](TSSHServer&, const std::string&, const std::string& Password, bool& Accept,
                                    bool&) { Accept = Password == "good"; };
  // ASSERT_TRUE in a lambda returns from the lambda only, so the test itself goes on after a
  // failure here. The accept message must repeat the service name that was asked for.
  const auto AskAgain = [&] {
    Client.Send(TMessage(SSH_MSG_SERVICE_REQUEST).Str("ssh-userauth"));
    auto Accept = Client.NextPayload();
    ASSERT_TRUE(Accept);
    EXPECT_EQ(*Accept, TMessage(SSH_MSG_SERVICE_ACCEPT).Str("ssh-userauth").Bytes());
  };
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("none"));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  AskAgain();
  Client.Password("alice", "wrong");
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
  AskAgain();
  Client.Password("alice", "good");
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_SUCCESS);
  EXPECT_EQ(Client.Opened, 1);
  EXPECT_TRUE(Client.Errors.empty());
  // After login an authentication request is dropped silently, as PasswordsAndPasswordChange
  // shows, but a service request ends the connection with a reason and is reported as an error on
  // the server.
  Client.Send(TMessage(SSH_MSG_SERVICE_REQUEST).Str("ssh-userauth"));
  const auto Disconnect = Client.Disconnect();
  ASSERT_TRUE(Disconnect);
  EXPECT_EQ(Disconnect->Reason, 107u);
  EXPECT_EQ(Disconnect->Description, "Bad service id");
  EXPECT_EQ(Client.Errors, std::vector<int32_t>{SSH_ERROR_SERVICE_NOT_AVAILABLE});
}

// User names, passwords and keyboard-interactive answers reach the owner as the client typed
// them, in UTF-8 or in Windows-1252 by UseUTF8; bytes that are no text of the wire's character
// set are refused without asking the owner, never passed on with a character replaced.
TEST(SSHServerAuth, CredentialsAreTextWithoutReplacement) {
  // In the first name ü takes the two bytes C3 BC. The second text is Cyrillic, which Windows-1252
  // cannot hold, so it is used in the UTF-8 half only.
  const std::string Juergen = "j\xC3\xBCrgen", Parol = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
  for (const bool UTF8 : {true, false}) {
    SCOPED_TRACE(UTF8);
    TAuthClient Client;
    Client.Server.SetUseUTF8(UTF8);
    std::vector<std::string> Seen;
    Client.Server.OnAuthAttempt = [&](TSSHServer&, const std::string& User, int32_t, bool& Accept) {
      Seen.push_back(User);
      Accept = true;
    };
    Client.Server.OnAuthPassword = [&](TSSHServer&, const std::string&, const std::string& Password, bool& Accept,
                                       bool&) {
      Seen.push_back(Password);
      Accept = false;
    };
    Client.Server.OnAuthKeyboard = [](TSSHServer&, const std::string&, const TSSHStringList&, std::string&,
                                      std::string&, TSSHStringList& Requests, std::vector<bool>&) {
      Requests = {"Password: "};
    };
    // Accept is not touched here, so an answer that is passed on is still refused and the
    // connection can serve the next case.
    Client.Server.OnAuthKeyboardResponse = [&](TSSHServer&, const TSSHStringList&, const TSSHStringList& Responses,
                                               std::string&, std::string&, TSSHStringList&, std::vector<bool>&,
                                               bool&) { Seen.insert(Seen.end(), Responses.begin(), Responses.end()); };
    const auto Keyboard = [&](std::string_view Answer) {
      Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("a").Str("ssh-connection").Str("keyboard-interactive")
                      .Str("").Str(""));
      EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_INFO_REQUEST);
      Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(1).Str(Answer));
      EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
    };
    if (UTF8) {
      Client.Password(Juergen, Parol);
      EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
      Keyboard(Parol);
      EXPECT_EQ(Seen, (std::vector<std::string>{Juergen, Parol, "a", Parol}));
      Seen.clear();
      // Windows-1252 bytes, a lone continuation byte, an encoded surrogate: no UTF-8 text.
      Client.Password("j\xFCrgen", "x");
      EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
      for (const char* Bad : {"\xFC", "a\x80", "\xED\xA0\x80"}) {
        Client.Password("a", Bad);
        EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
        Keyboard(Bad);
      }
      // Three bad texts, each tried as a password and as an answer, give 3 * 2 = 6 attempts. The
      // user name a is good and is recorded each time; the credential does not reach the owner.
      EXPECT_EQ(Seen, (std::vector<std::string>{"a", "a", "a", "a", "a", "a"}));
    } else {
      // The FC byte that the UTF-8 half refuses is ü here, and 80 is the euro sign. The owner gets
      // UTF-8 in both modes: E2 82 AC for the euro sign and C3 BC for ü.
      Client.Password("j\xFCrgen", "\x80\xFC");
      EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_FAILURE);
      EXPECT_EQ(Seen, (std::vector<std::string>{Juergen, "\xE2\x82\xAC\xC3\xBC"}));
    }
    EXPECT_FALSE(Client.Closed);
  }
}

TEST(SSHServerAuth, MalformedRequestsEndTheConnection) {
  // Three messages that end too early: before the method name, before the password that should
  // follow its flag, and with a key blob said to hold 100 bytes when none follow. Unlike a refused
  // credential, a broken message costs the client its connection, so each case needs a new client.
  const ByteArray Cases[] = {
      TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Bytes(),
      TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("password").Bool(false).Bytes(),
      TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("publickey").Bool(false).Str("ssh-rsa")
          .U32(100).Bytes(),
  };
  for (const auto& Case : Cases) {
    TAuthClient Client;
    Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Client.Send(Case);
    const auto Disconnect = Client.Disconnect();
    ASSERT_TRUE(Disconnect);
    EXPECT_EQ(Disconnect->Reason, 6u);
    EXPECT_EQ(Disconnect->Description, "Invalid packet");
    EXPECT_TRUE(Client.Closed);
  }
  // A keyboard-interactive answer claiming more responses than it holds.
  TAuthClient Client;
  Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Client.Server.OnAuthKeyboard = [](TSSHServer&, const std::string&, const TSSHStringList&, std::string&,
                                    std::string&, TSSHStringList& Requests, std::vector<bool>&) {
    Requests = {"Code: "};
  };
  Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("a").Str("ssh-connection").Str("keyboard-interactive").Str("").Str(""));
  EXPECT_EQ(Client.NextCode(), SSH_MSG_USERAUTH_INFO_REQUEST);
  // The count is the largest a 32-bit field holds, or -1 if taken as signed, while one answer
  // follows. Like the cases above, it ends the connection instead of counting as a wrong answer.
  Client.Send(TMessage(SSH_MSG_USERAUTH_INFO_RESPONSE).U32(0xFFFFFFFF).Str("x"));
  const auto Disconnect = Client.Disconnect();
  ASSERT_TRUE(Disconnect);
  EXPECT_EQ(Disconnect->Reason, 6u);
}

}  // namespace
}  // namespace corvane::ssh::test
