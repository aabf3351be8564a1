/*
 * Exercises tunnels, the list that holds them and the endpoint that serves them, with an endpoint
 * that records requests instead of acting on them. A tunnel reaches its endpoint through the list,
 * so Open reports an error until a list, an endpoint and an active connection are all in place.
 * Terminal changes take the same path: the record notifies the tunnel, which has the endpoint send
 * a window change for its channel. The objects point at each other without owning, so the tests
 * also destroy them in different orders and check that links are cleared.
 */
#include "ssh/SSHTunnel.h"

#include <gtest/gtest.h>

#include "tests/ssh/TestEndpoint.h"

namespace corvane::ssh {
namespace {

// Records the tunnel requests and window changes it is asked for.
class TTunnelEndpoint : public test::TTestEndpoint {
public:
  void OpenTunnel(TCustomSSHTunnel& Tunnel, void* Data, void*) override { Opened.emplace_back(&Tunnel, Data); }
  // Flattens a call into one row, remote channel first, so that a test can compare whole calls
  // with a literal.
  void SendWindowChange(uint32_t RemoteChannel, int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) override {
    WindowChanges.push_back({static_cast<int32_t>(RemoteChannel), Cols, Rows, Width, Height});
  }
  std::vector<std::pair<TCustomSSHTunnel*, void*>> Opened;
  std::vector<std::vector<int32_t>> WindowChanges;
};

TEST(SSHTunnel, OpenReportsAMissingOrInactiveEndpoint) {
  TShellSSHTunnel Tunnel;
  std::vector<int32_t> Errors;
  int Marker = 0;
  Tunnel.OnError = [&](TCustomSSHTunnel&, int32_t Error, void* Data) {
    // The pointer given to Open must come back unchanged with the error, so a caller can tell
    // which request failed.
    EXPECT_EQ(Data, &Marker);
    Errors.push_back(Error);
  };
  Tunnel.Open(&Marker);  // no list
  TSSHTunnelList List;
  Tunnel.SetTunnelList(&List);
  Tunnel.Open(&Marker);  // a list without endpoint
  TTunnelEndpoint Endpoint;
  Endpoint.SetTunnelList(&List);
  EXPECT_EQ(List.SSHClass(), &Endpoint);
  Tunnel.Open(&Marker);  // not active
  // A missing list and a list without an endpoint both give 701; 702 means the endpoint is there
  // but not active.
  EXPECT_EQ(Errors, (std::vector<int32_t>{701, 701, 702}));
  // Makes the endpoint active, so the next Open goes to OpenTunnel and adds no error.
  Endpoint.DoOpenConnection();
  Tunnel.Open(&Marker);
  EXPECT_EQ(Endpoint.Opened, (std::vector<std::pair<TCustomSSHTunnel*, void*>>{{&Tunnel, &Marker}}));
  EXPECT_EQ(Errors.size(), 3u);
}

TEST(SSHTunnel, FindTunnelLowerCasesBothNames) {
  TSSHTunnelList List;
  TSubsystemSSHTunnel Upper, Lower;
  TCommandSSHTunnel Command;
  TShellSSHTunnel Shell1, Shell2;
  Upper.SetSubsystem("SFTP");
  Lower.SetSubsystem("sftp");
  for (TCustomSSHTunnel* Tunnel : std::initializer_list<TCustomSSHTunnel*>{&Upper, &Command, &Shell1, &Shell2})
    List.AddTunnel(*Tunnel);
  // A tunnel already in the list is refused with -1 and takes no second slot, which is why Lower
  // gets index 4 below.
  EXPECT_EQ(List.AddTunnel(Shell1), -1);
  // Both shells match; the first one added wins.
  EXPECT_EQ(List.FindTunnel("SHELL", ""), &Shell1);
  EXPECT_EQ(List.FindTunnel("Command", "x"), &Command);
  // Only the names asked for are lower-cased, not the stored one. Both lookups search for "sftp",
  // and a tunnel stored as "SFTP" matches neither.
  EXPECT_EQ(List.FindTunnel("subsystem", "sftp"), nullptr);
  EXPECT_EQ(List.FindTunnel("subsystem", "SFTP"), nullptr);
  EXPECT_EQ(List.AddTunnel(Lower), 4);
  EXPECT_EQ(List.FindTunnel("subsystem", "SFTP"), &Lower);
  EXPECT_EQ(List.FindTunnel("x11", ""), nullptr);
  EXPECT_EQ(List.Tunnels(5), nullptr);
}

TEST(SSHTunnel, CommandsAndActiveCommand) {
  TCommandSSHTunnel Tunnel;
  EXPECT_EQ(Tunnel.Command(), "");
  Tunnel.SetCommand("ls");
  // SetCommand replaces the whole list rather than appending, so "ls" is gone.
  Tunnel.SetCommand("pwd");
  EXPECT_EQ(Tunnel.Commands(), std::vector<std::string>{"pwd"});
  Tunnel.Commands().push_back("id");
  Tunnel.SetActiveCommand(1);
  // Two commands are present, so the valid indexes are 0 and 1; 2 and -1 are ignored and the
  // earlier choice stays.
  Tunnel.SetActiveCommand(2);
  Tunnel.SetActiveCommand(-1);
  EXPECT_EQ(Tunnel.ActiveCommand(), 1);
  Tunnel.SetCommandB(platform::BytesOf("uname"));
  EXPECT_EQ(Tunnel.CommandB(), platform::BytesOf("uname"));
}

TEST(SSHTunnel, LinksAreClearedFromEitherSide) {
  // Kept is declared outside the scopes so that it outlives the other tunnel, the list and the
  // endpoint, which go in that order. Each one leaving must clear the pointers the others hold to
  // it.
  TShellSSHTunnel Kept;
  {
    TTunnelEndpoint Endpoint;
    {
      TSSHTunnelList List;
      Endpoint.SetTunnelList(&List);
      {
        TShellSSHTunnel Gone;
        Gone.SetTunnelList(&List);
        Kept.SetTunnelList(&List);
        EXPECT_EQ(List.Count(), 2u);
      }
      EXPECT_EQ(List.Count(), 1u);
      EXPECT_EQ(List.Tunnels(0), &Kept);
    }
    EXPECT_EQ(Kept.TunnelList(), nullptr);
    EXPECT_EQ(Endpoint.TunnelList(), nullptr);
  }
  // Moving to another list leaves the first.
  TSSHTunnelList A, B;
  Kept.SetTunnelList(&A);
  // Adding to B takes the tunnel out of A first, since a tunnel belongs to one list at a time.
  B.AddTunnel(Kept);
  EXPECT_EQ(A.Count(), 0u);
  EXPECT_EQ(Kept.TunnelList(), &B);
}

TEST(SSHTunnel, ChannelsReportCloseAndTerminalChanges) {
  TTunnelEndpoint Endpoint;
  TSSHTunnelList List;
  Endpoint.SetTunnelList(&List);
  TTerminalInfo Terminal;
  TShellSSHTunnel Tunnel;
  Tunnel.SetTunnelList(&List);
  Tunnel.SetTerminalInfo(&Terminal);
  auto Channel = std::make_shared<test::TTestChannel>();
  Channel->SetRemoteChannel(9);
  {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Endpoint.AttachChannel(Channel);
  }
  Tunnel.AddConnection(Channel);
  std::vector<TSSHTunnelConnection*> Opened, Closed;
  Tunnel.OnOpen = [&](TCustomSSHTunnel&, TSSHTunnelConnection& C) { Opened.push_back(&C); };
  Tunnel.OnClose = [&](TCustomSSHTunnel&, TSSHTunnelConnection& C) { Closed.push_back(&C); };
  Tunnel.DoOpen(*Channel);
  Terminal.SetCols(132);
  // The row is remote channel 9, the new 132 columns, and the record's default 24 rows and zero
  // pixel sizes.
  EXPECT_EQ(Endpoint.WindowChanges, (std::vector<std::vector<int32_t>>{{9, 132, 24, 0, 0}}));
  // The channel has no handler set by this test; its close reaches Tunnel.OnClose through the link
  // made by AddConnection.
  Channel->DoChannelClose(ctReturn);
  EXPECT_EQ(Opened, std::vector<TSSHTunnelConnection*>{Channel.get()});
  EXPECT_EQ(Closed, std::vector<TSSHTunnelConnection*>{Channel.get()});
  // A record the tunnel no longer uses notifies it no more.
  Tunnel.SetTerminalInfo(nullptr);
  Terminal.SetRows(50);
  EXPECT_EQ(Endpoint.WindowChanges.size(), 1u);
  Tunnel.RemoveConnection(*Channel);
  EXPECT_EQ(Channel->Tunnel(), nullptr);
  EXPECT_EQ(Tunnel.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace corvane::ssh
