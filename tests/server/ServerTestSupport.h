// Shared helpers of the server tests: a data folder with a configuration database whose server
// listens on 127.0.0.1 and a port the system picks, the service started in the test's process,
// the lines it logged, and raw TCP clients from chosen loopback addresses with bounded waits.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/Helpers.h"
#include "server/MainService.h"
#include "server/SFTPServerDM.h"
#include "server/ServerDM.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {

using namespace std::chrono_literals;

// A TCP connection to the server on 127.0.0.1 from the loopback address From.
class TTestClient {
public:
  TTestClient(int32_t Port, const std::string& From = "127.0.0.1") {
    FHandle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Local{};
    Local.sin_family = AF_INET;
    ::inet_pton(AF_INET, From.c_str(), &Local.sin_addr);
    sockaddr_in Server{};
    Server.sin_family = AF_INET;
    Server.sin_port = htons(static_cast<uint16_t>(Port));
    ::inet_pton(AF_INET, "127.0.0.1", &Server.sin_addr);
    // Loopback connects complete at once (the listen queue takes them).
    FConnected = ::bind(FHandle, reinterpret_cast<sockaddr*>(&Local), sizeof(Local)) == 0 &&
                 ::connect(FHandle, reinterpret_cast<sockaddr*>(&Server), sizeof(Server)) == 0;
  }
  ~TTestClient() { ::close(FHandle); }
  TTestClient(const TTestClient&) = delete;
  TTestClient& operator=(const TTestClient&) = delete;

  bool Connected() const { return FConnected; }

  // The first line the server sends (without its line end); empty when the connection ended or
  // Limit passed first.
  std::string ReadLine(std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    std::string Line;
    while (Line.find('\n') == std::string::npos) {
      if (!Wait(Deadline)) return {};
      char Chunk[256];
      const ssize_t Got = ::recv(FHandle, Chunk, sizeof(Chunk), 0);
      if (Got <= 0) return {};
      Line.append(Chunk, static_cast<size_t>(Got));
    }
    Line.resize(Line.find('\n'));
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return Line;
  }

  // The server ended the connection (end of stream or reset) within Limit; bytes before the
  // end are skipped.
  bool WaitClosed(std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (Wait(Deadline)) {
      char Chunk[256];
      if (::recv(FHandle, Chunk, sizeof(Chunk), 0) <= 0) return true;
    }
    return false;
  }

  bool Send(std::string_view Bytes) {
    return ::send(FHandle, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Bytes.size());
  }

  // Nothing arrived and the connection stayed open for Period.
  bool StaysOpen(std::chrono::milliseconds Period) {
    pollfd Entry{FHandle, POLLIN, 0};
    return ::poll(&Entry, 1, static_cast<int>(Period.count())) == 0;
  }

private:
  bool Wait(std::chrono::steady_clock::time_point Deadline) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return false;
    pollfd Entry{FHandle, POLLIN, 0};
    return ::poll(&Entry, 1, static_cast<int>(Left.count())) > 0;
  }

  int FHandle = -1;
  bool FConnected = false;
};

// The OpenSSH client run against the server on 127.0.0.1 with the command "true", batch mode,
// a throw-away home and a 20 s limit; Options come before the destination. Key exchange needs
// the SHA-1 methods that OpenSSH no longer offers by default.
inline corvane::test::TChildResult RunSSHClient(int32_t Port, const std::vector<std::string>& Options,
                                                const std::string& KnownHosts = "/dev/null") {
  ssh::test::TTempDir Home;
  std::vector<std::string> Args = {"-F", "/dev/null", "-p", std::to_string(Port), "-o", "BatchMode=yes", "-o",
                                   KnownHosts == "/dev/null" ? "StrictHostKeyChecking=no" : "StrictHostKeyChecking=yes",
                                   "-o", "UserKnownHostsFile=" + KnownHosts, "-o", "ConnectTimeout=10", "-o",
                                   "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=+ssh-rsa"};
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.insert(Args.end(), {"nobody@127.0.0.1", "true"});
  return corvane::test::RunChild("/usr/bin/ssh", Args,
                                 {.Environment = {{"HOME", Home.File("")}}, .Input = "", .Limit = 20s});
}

// A data folder holding a configuration database whose settings are the factory defaults but
// for the binding (127.0.0.1, port 0) and a fixed host key, so no test waits for a key to be
// generated.
class TServerTest : public core::TDataFolderTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(core::ForceDataFolder());
    core::TCVDBObj Database;
    MakeTables(Database);
    Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID, VCLOGPATH, CSERVERKEY, CBINDIP, IPORT) VALUES (?,?,?,?,?)")
        .Bind(core::GlobalID, DataFolder() + "Logs/", ssh::test::FixtureText("host_rsa"), "127.0.0.1", 0)
        .Execute();
    Database.DBObj.Prepare("INSERT INTO STATS (CID, DTFIRSTSTART) VALUES (?, 0)").Bind(core::GlobalID).Execute();
  }

  void TearDown() override { Service.ServiceStop(); }

  // Column is one of the settings row's column names.
  template <class T>
  void SetSetting(const std::string& Column, const T& Value) {
    core::TCVDBObj Database;
    Database.DBObj.Prepare("UPDATE MAINCFG SET " + Column + "=? WHERE CCONFID=?").Bind(Value, core::GlobalID).Execute();
  }

  void StartService() { ASSERT_NO_THROW(Service.ServiceStart()); }
  int32_t Port() const { return Service.ServerDM()->SFTPSrvDM()->BoundPort(); }
  size_t SessionCount() const { return Service.ServerDM()->SFTPSrvDM()->SessionCount(); }

  // Waits up to Limit until the server lists Count sessions.
  bool WaitForSessions(size_t Count, std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (SessionCount() != Count) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // The text of every line the service logged to its text files so far (read after the stop,
  // when the buffers are written out), without the time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> Files;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(DataFolder() + "Logs", Error))
      Files.push_back(Entry.path().string());
    std::sort(Files.begin(), Files.end());
    std::vector<std::string> Lines;
    for (const std::string& File : Files) {
      const std::string Text = platform::StringOf(ssh::test::ReadFile(File));
      for (size_t Start = 0; Start < Text.size();) {
        size_t End = Text.find("\r\n", Start);
        if (End == std::string::npos) End = Text.size();
        const std::string Line = Text.substr(Start, End - Start);
        const size_t Stamp = Line.find("; ");
        Lines.push_back(Stamp == std::string::npos ? Line : Line.substr(Stamp + 2));
        Start = End + 2;
      }
    }
    return Lines;
  }

  // The texts after the "[thread] " head of the logged lines, in order.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> Texts;
    for (const std::string& Line : LogLines()) {
      const size_t Head = Line.find("] ");
      Texts.push_back(Head == std::string::npos ? Line : Line.substr(Head + 2));
    }
    return Texts;
  }

  // Some logged line holds Text.
  bool Logged(std::string_view Text) const {
    for (const std::string& Line : LogLines()) {
      if (Line.find(Text) != std::string::npos) return true;
    }
    return false;
  }

  server::TCorvane Service;
};

}  // namespace corvane::server::test
