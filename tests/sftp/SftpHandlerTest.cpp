#include "sftp/SftpHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/sftp/SftpTestSupport.h"
#include "tests/ssh/TestEndpoint.h"

namespace corvane::sftp {
namespace {

using namespace std::chrono_literals;
using test::TPacketBuilder;

struct THandlerRun {
  ssh::test::TTestEndpoint Endpoint;
  std::shared_ptr<ssh::test::TTestChannel> Channel = std::make_shared<ssh::test::TTestChannel>();
  std::unique_ptr<ssh::TSSHSubsystemThread> Thread;
  int Closes = 0;

  THandlerRun() {
    Channel->SetWindowSize(1u << 30);
    Channel->SetMaxPacketSize(32768);
    {
      platform::TWriteLock Lock(Endpoint.SharedResource());
      Endpoint.AttachChannel(Channel);
    }
    Thread = std::make_unique<ssh::TSSHSubsystemThread>(
        ssh::TCustomSSHSubsystemHandler::ClassOf<TSFTPSSHSubsystemHandler>(), Channel, true);
    auto& Handler = static_cast<TSFTPSSHSubsystemHandler&>(*Thread->Handler());
    Handler.Server()->OnClose = [this](TSFTPServer&) { ++Closes; };
    Thread->Start();
  }
  void Send(const ByteArray& Bytes) {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoData(Bytes);
  }
  void SendEOF() {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoEOF();
  }
  // Everything sent as channel data once the thread has ended (at most 10 s), and whether the
  // channel was closed.
  bool Finish(ByteArray& Sent) {
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Thread->Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
    platform::TWriteLock Lock(Endpoint.SharedResource());
    bool Closed = false;
    for (const auto& Call : Endpoint.Calls) {
      if (Call.What == "data") Sent.insert(Sent.end(), Call.Bytes.begin(), Call.Bytes.end());
      if (Call.What.starts_with("close")) Closed = true;
    }
    return Closed && Thread->Finished();
  }
};

TEST(SftpHandler, AnswersOverTheChannelAndClosesItAfterTheClientsEOF) {
  THandlerRun Run;
  // INIT split across two deliveries, then EOF.
  const ByteArray Init = TPacketBuilder(SSH_FXP_INIT).UInt32(3).Frame();
  Run.Send(ByteArray(Init.begin(), Init.begin() + 3));
  std::this_thread::sleep_for(20ms);
  Run.Send(ByteArray(Init.begin() + 3, Init.end()));
  Run.SendEOF();
  ByteArray Sent;
  ASSERT_TRUE(Run.Finish(Sent));
  ssh::TSSHReader Reader(Sent);
  ssh::TSSHReader Packet(Reader.ReadBytes(Reader.ReadUInt32()));
  EXPECT_EQ(Packet.ReadByte(), SSH_FXP_VERSION);
  EXPECT_EQ(Packet.ReadUInt32(), 3u);
  EXPECT_EQ(Run.Closes, 1);  // the engine was closed when the handler went
}

TEST(SftpHandler, ImpossiblePacketEndsTheChannel) {
  THandlerRun Run;
  Run.Send(ByteArray{0xFF, 0xFF, 0xFF, 0xFF, 1});
  ByteArray Sent;
  EXPECT_TRUE(Run.Finish(Sent));
}

}  // namespace
}  // namespace corvane::sftp
