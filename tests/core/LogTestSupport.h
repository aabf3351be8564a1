// Shared helpers of the logging tests: a private data folder that exists, the files and rows that the log
// destinations leave, and a UDP listener standing in for a syslog server.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Helpers.h"
#include "core/SQLite.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core::test {

namespace fs = std::filesystem;

// A test whose data folder is a fresh temporary folder that exists.
class TMadeDataFolderTest : public TDataFolderTest {
protected:
  void SetUp() override { ASSERT_TRUE(ForceDataFolder()); }
};

// Text has Pattern's length and form: "#" stands for a decimal digit, "%" for an upper-case
// hexadecimal digit, anything else for itself.
inline bool MatchesPattern(std::string_view Text, std::string_view Pattern) {
  if (Text.size() != Pattern.size()) return false;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    const bool Digit = C >= '0' && C <= '9';
    const bool Matches = Pattern[I] == '#'   ? Digit
                         : Pattern[I] == '%' ? Digit || (C >= 'A' && C <= 'F')
                                             : C == Pattern[I];
    if (!Matches) return false;
  }
  return true;
}

inline std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The names of the files in Folder, sorted, without SQLite's journals.
inline std::vector<std::string> FileNames(const fs::path& Folder) {
  std::vector<std::string> Names;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
    if (!Entry.path().filename().string().ends_with("-journal")) Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Every row of Query as texts joined by "|".
inline std::vector<std::string> Rows(const std::string& FileName, const std::string& Query) {
  TSQLiteDatabase DB;
  DB.Open(FileName);
  auto Statement = DB.Prepare(Query);
  std::vector<std::string> Result;
  while (Statement.Step()) {
    std::string Row;
    for (int Column = 0; Column < Statement.ColumnCount(); ++Column) {
      if (Column > 0) Row += '|';
      Row += Statement.ColumnText(Column);
    }
    Result.push_back(Row);
  }
  return Result;
}

// A UDP socket on 127.0.0.1 and an ephemeral port.
class TUdpListener {
public:
  TUdpListener() {
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int BufferSize = 8 << 20;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &BufferSize, sizeof(BufferSize));
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof(Address);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), Size) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Size) == 0) {
      FPort = ntohs(Address.sin_port);
    }
  }
  ~TUdpListener() { ::close(FSocket); }
  TUdpListener(const TUdpListener&) = delete;
  TUdpListener& operator=(const TUdpListener&) = delete;

  uint16_t Port() const { return FPort; }

  // The next datagram, or nothing when none comes within Timeout.
  std::optional<std::string> Receive(std::chrono::milliseconds Timeout = std::chrono::seconds(5)) {
    pollfd Wait{FSocket, POLLIN, 0};
    if (::poll(&Wait, 1, static_cast<int>(Timeout.count())) != 1) return std::nullopt;
    char Buffer[65536];
    const ssize_t Size = ::recv(FSocket, Buffer, sizeof(Buffer), 0);
    if (Size < 0) return std::nullopt;
    return std::string(Buffer, static_cast<size_t>(Size));
  }

private:
  int FSocket = -1;
  uint16_t FPort = 0;
};

}  // namespace corvane::core::test
