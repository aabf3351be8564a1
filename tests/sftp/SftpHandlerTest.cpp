/*
 * Runs the SFTP subsystem handler on its own thread against a test channel, with requests built
 * byte by byte and no network. THandlerRun wires endpoint, channel and thread together; a test
 * delivers bytes, an EOF or a close, waits for the thread to end and then checks the recorded
 * channel calls, the exit status and how often the engine was closed. Deliveries and reads of the
 * recorded calls take the endpoint's write lock, because the handler's thread is working at the
 * same time. Results that the thread writes without that lock are checked after it has ended.
 */
#include "sftp/SftpHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/sftp/SftpMemoryFiles.h"
#include "tests/sftp/SftpTestSupport.h"
#include "tests/ssh/TestEndpoint.h"

namespace corvane::sftp {
namespace {

using namespace std::chrono_literals;
using test::TPacketBuilder;
using test::operator+;

// Thread is declared after Endpoint and Channel, so it is destroyed before them. Whatever
// Configure captures by reference must likewise be declared before the run, as the tests do.
struct THandlerRun {
  ssh::test::TTestEndpoint Endpoint;
  std::shared_ptr<ssh::test::TTestChannel> Channel = std::make_shared<ssh::test::TTestChannel>();
  std::unique_ptr<ssh::TSSHSubsystemThread> Thread;
  int Closes = 0;

  // Configure sets the engine's events before the thread starts.
  explicit THandlerRun(const std::function<void(TSFTPServer&)>& Configure = {}) {
    // No test here sends a window adjustment, so the window of 1073741824 bytes has to last for
    // all replies.
    Channel->SetWindowSize(1u << 30);
    Channel->SetMaxPacketSize(32768);
    {
      platform::TWriteLock Lock(Endpoint.SharedResource());
      Endpoint.AttachChannel(Channel);
    }
    Thread = std::make_unique<ssh::TSSHSubsystemThread>(
        ssh::TCustomSSHSubsystemHandler::ClassOf<TSFTPSSHSubsystemHandler>(), Channel, true);
    // The cast holds because the thread was created with exactly this handler class.
    auto& Handler = static_cast<TSFTPSSHSubsystemHandler&>(*Thread->Handler());
    if (Configure) Configure(*Handler.Server());
    // Set after Configure, so it replaces an OnClose that Configure may have set; Closes would
    // otherwise stay 0.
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
  void CloseByClient() {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoChannelClose(ssh::ctReturn);
  }
  // Whether the thread ends within the time.
  bool WaitFinished(std::chrono::milliseconds Time = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Time;
    while (!Thread->Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
    // Asked once more after the loop, so a thread that ends right at the deadline still counts.
    return Thread->Finished();
  }
  // Everything sent as channel data so far.
  ByteArray SentData() {
    // Usable while the thread is still running: the lock keeps Calls from growing during the copy.
    platform::TWriteLock Lock(Endpoint.SharedResource());
    ByteArray Sent;
    for (const auto& Call : Endpoint.Calls)
      if (Call.What == "data") Sent.insert(Sent.end(), Call.Bytes.begin(), Call.Bytes.end());
    return Sent;
  }
  // Everything sent as channel data once the thread has ended (at most 10 s), and whether the
  // channel was closed.
  bool Finish(ByteArray& Sent) {
    // The result can be ignored because the return value asks Finished again. Sent is appended to,
    // so pass it in empty.
    WaitFinished();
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
  // The frame is 9 bytes: length 4, type 1, version 4. Cutting after 3 leaves even the length
  // incomplete, so the engine must keep the piece until the rest arrives.
  Run.Send(ByteArray(Init.begin(), Init.begin() + 3));
  // Gives the thread time to pick up the first piece alone; otherwise both could be read together.
  std::this_thread::sleep_for(20ms);
  Run.Send(ByteArray(Init.begin() + 3, Init.end()));
  Run.SendEOF();
  ByteArray Sent;
  ASSERT_TRUE(Run.Finish(Sent));
  ssh::TSSHReader Reader(Sent);
  // The outer reader strips the length, the inner one sees just that packet.
  ssh::TSSHReader Packet(Reader.ReadBytes(Reader.ReadUInt32()));
  EXPECT_EQ(Packet.ReadByte(), SSH_FXP_VERSION);
  EXPECT_EQ(Packet.ReadUInt32(), 3u);
  EXPECT_EQ(Run.Closes, 1);  // the engine was closed when the handler went
  // scp (over SFTP) counts a transfer whose channel ends without an exit status as failed.
  EXPECT_TRUE(Run.Channel->ReturnExitStatus());
  EXPECT_EQ(Run.Channel->ExitStatus(), 0);
}

TEST(SftpHandler, ImpossiblePacketEndsTheChannelWithAFailureStatus) {
  THandlerRun Run;
  // A length of 4294967295 with a single byte behind it. No EOF follows, so the run ends only if
  // the handler gives up by itself instead of waiting for the rest.
  Run.Send(ByteArray{0xFF, 0xFF, 0xFF, 0xFF, 1});
  ByteArray Sent;
  EXPECT_TRUE(Run.Finish(Sent));
  EXPECT_TRUE(Run.Channel->ReturnExitStatus());
  EXPECT_EQ(Run.Channel->ExitStatus(), 1);
}

TEST(SftpHandler, NoCommonVersionAnswersAndEndsTheChannel) {
  // The client offers version 3 while the server allows 4 to 6, so there is nothing to agree on.
  THandlerRun Run([](TSFTPServer& Server) { Server.SetVersions({svSFTP4, svSFTP5, svSFTP6}); });
  Run.Send(TPacketBuilder(SSH_FXP_INIT).UInt32(3).Frame());
  ByteArray Sent;
  ASSERT_TRUE(Run.Finish(Sent));
  ssh::TSSHReader Reader(Sent);
  ssh::TSSHReader Packet(Reader.ReadBytes(Reader.ReadUInt32()));
  EXPECT_EQ(Packet.ReadByte(), SSH_FXP_STATUS);
  // The status is the only packet sent; no VERSION follows it.
  EXPECT_TRUE(Reader.AtEnd());
  EXPECT_EQ(Run.Closes, 1);
  EXPECT_EQ(Run.Channel->ExitStatus(), 1);
}

// The packets in Sent: type and the bytes after it.
std::vector<std::pair<uint8_t, ByteArray>> PacketsOf(const ByteArray& Sent) {
  std::vector<std::pair<uint8_t, ByteArray>> Packets;
  ssh::TSSHReader Reader(Sent);
  while (!Reader.AtEnd()) {
    ssh::TSSHReader Packet(Reader.ReadBytes(Reader.ReadUInt32()));
    const uint8_t Type = Packet.ReadByte();
    // Copied out, so the result does not depend on Packet, which is gone after each round.
    const auto Rest = Packet.Rest();
    Packets.emplace_back(Type, ByteArray(Rest.begin(), Rest.end()));
  }
  return Packets;
}

TEST(SftpHandler, ClientClosingTheChannelReleasesOpenHandlesInSlotOrder) {
  test::TMemoryFileSystem Files;
  Files.Files = {{"/a", {}}, {"/b", {}}, {"/c", {}}};
  std::vector<std::string> Log;  // written on the handler's thread only
  std::map<void*, std::string> Names;
  THandlerRun Run([&](TSFTPServer& Server) {
    Files.Attach(Server);
    // Open keeps a copy of the handler that Attach installed, so Attach has to run first. The name
    // is recorded after Open returns, because only then is Data set.
    Server.OnOpenFile = [&, Open = Server.OnOpenFile](TSFTPServer& Sender, const std::string& Path, TSftpFileOpenModes Modes,
                                                      TSftpFileOpenAccess Access, uint32_t Desired, TSftpFileAttributes& Attributes,
                                                      void*& Data, int32_t& Code, std::string& Comment) {
      Open(Sender, Path, Modes, Access, Desired, Attributes, Data, Code, Comment);
      Names[Data] = Path;
    };
    Server.OnCloseHandle = [&, Close = Server.OnCloseHandle](TSFTPServer& Sender, void* Data, int32_t& Code, std::string& Comment) {
      Log.push_back("close " + Names[Data]);
      Close(Sender, Data, Code, Comment);
    };
  });
  // Opened out of name order: slots 0, 1, 2 hold /c, /a, /b.
  ByteArray Requests = TPacketBuilder(SSH_FXP_INIT).UInt32(3).Frame();
  uint32_t Id = 1;
  // Each OPEN carries the read flag (1) and empty attributes (0). The ids run from 1 to 3.
  for (const char* Path : {"/c", "/a", "/b"})
    Requests = Requests + TPacketBuilder(SSH_FXP_OPEN, Id++).String(Path).UInt32(1).UInt32(0).Frame();
  Run.Send(Requests);
  // Four replies are due: VERSION and three HANDLEs. Closing before they are there could find
  // fewer than three open files.
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (PacketsOf(Run.SentData()).size() < 4 && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(PacketsOf(Run.SentData()).size(), 4u);
  EXPECT_EQ(Files.OpenObjects(), 3u);

  // The client sends neither CLOSE requests nor EOF, so the releases logged below come from the
  // channel's end alone.
  Run.CloseByClient();
  ASSERT_TRUE(Run.WaitFinished());
  EXPECT_EQ(Log, (std::vector<std::string>{"close /c", "close /a", "close /b"}));
  EXPECT_EQ(Files.OpenObjects(), 0u);
  EXPECT_EQ(Run.Closes, 1);
}

// One delivery larger than the engine's input buffer (five 60000-byte WRITEs): the engine takes
// what fits, and the rest stays spooled for the next rounds; nothing is lost or reordered.
TEST(SftpHandler, DeliveryBeyondTheEngineBufferIsFedInRounds) {
  test::TMemoryFileSystem Files;
  THandlerRun Run([&](TSFTPServer& Server) { Files.Attach(Server); });
  // All requests go out before any reply is read, so the handle must be known in advance: the
  // first file opened gets slot 0.
  const ByteArray Handle = test::HandleOf(0);
  ByteArray Content;
  ByteArray Requests = TPacketBuilder(SSH_FXP_INIT).UInt32(3).Frame();
  // The flags 0x1A are write (0x02), create (0x08) and truncate (0x10).
  Requests = Requests + TPacketBuilder(SSH_FXP_OPEN, 1).String("/big").UInt32(0x1A).UInt32(0).Frame();
  for (uint32_t Block = 0; Block < 5; ++Block) {
    ByteArray Data(60000);
    // Blocks differ by one at each position, starting with 0, 1, 2, 3 and 4, so a swapped or
    // repeated block would show in the comparison.
    for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I * 7 + Block);
    // Content.size() is the offset before this block is added: 0, 60000, up to 240000. The ids are
    // 2 to 6, which leaves 7 for the CLOSE.
    Requests = Requests + TPacketBuilder(SSH_FXP_WRITE, 2 + Block).String(Handle).UInt64(Content.size()).String(Data).Frame();
    Content.insert(Content.end(), Data.begin(), Data.end());
  }
  Requests = Requests + TPacketBuilder(SSH_FXP_CLOSE, 7).String(Handle).Frame();
  // The data alone is 300000 bytes against 264144, so one refill of the buffer is not enough.
  ASSERT_GT(Requests.size(), 2u * 132072u);
  Run.Send(Requests);
  Run.SendEOF();
  ByteArray Sent;
  ASSERT_TRUE(Run.Finish(Sent));
  const auto Packets = PacketsOf(Sent);
  // VERSION, HANDLE, five statuses for the WRITEs and one for the CLOSE.
  ASSERT_EQ(Packets.size(), 8u);
  EXPECT_EQ(Packets[0].first, SSH_FXP_VERSION);
  EXPECT_EQ(Packets[1].first, SSH_FXP_HANDLE);
  // VERSION has no id and the OPEN has id 1, so from index 2 on a packet's index equals its
  // request id.
  for (size_t I = 2; I < Packets.size(); ++I) {
    ssh::TSSHReader Reply(Packets[I].second);
    EXPECT_EQ(Packets[I].first, SSH_FXP_STATUS);
    EXPECT_EQ(Reply.ReadUInt32(), I);  // the request id, in order
    EXPECT_EQ(Reply.ReadUInt32(), uint32_t{SSH_FX_OK});
  }
  EXPECT_EQ(Files.Files["/big"], Content);
}

TEST(SftpHandler, TerminateEndsAnIdleLoopAndClosesTheEngine) {
  THandlerRun Run;
  // Lets the loop reach its wait for input first. Neither data nor EOF is sent, so only Terminate
  // can end it.
  std::this_thread::sleep_for(20ms);
  Run.Thread->Terminate();
  EXPECT_TRUE(Run.WaitFinished(2s));  // noticed within one 100 ms wait
  EXPECT_EQ(Run.Closes, 1);
}

}  // namespace
}  // namespace corvane::sftp
