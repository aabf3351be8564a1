// SFTP READ and WRITE through the engine with the in-memory file system, beside a plain memcpy
// of the same bytes (the ceiling: one copy). A block is what the client moves per round: READs
// are capped at 32 KiB each, so a 256 KiB block is eight READs; WRITEs go in the largest pieces
// a packet holds (128 KiB). The engine's own share is one copy in (the bytes the transport hands
// over land in its input buffer, and WRITE data is passed on from there) and none out (READ data
// is read straight into the reply). "allocs/request" counts heap allocations in the steady state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sftp/SftpServer.h"
#include "sftp/SftpWire.h"
#include "tests/sftp/SftpMemoryFiles.h"

namespace {

std::atomic<uint64_t> Allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; GCC takes the malloc/free pair
// inlined into library code for a mismatch, which it is not.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t Size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}
void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, size_t) noexcept { std::free(Block); }

namespace {

using namespace corvane::sftp;
using corvane::platform::ByteArray;

constexpr size_t FileSize = 8u << 20;
constexpr uint32_t WritePiece = 128u << 10;

ByteArray Frame(uint8_t Type, uint32_t Id, const ByteArray& Handle, uint64_t Offset, uint32_t Length, const uint8_t* Data) {
  ByteArray Packet(4);
  TSftpWriter Writer(Packet);
  Writer.WriteByte(Type);
  Writer.WriteUInt32(Id);
  Writer.WriteString(Handle);
  Writer.WriteUInt64(Offset);
  if (Data != nullptr) {
    Writer.WriteString(std::span(Data, Length));
  } else {
    Writer.WriteUInt32(Length);
  }
  corvane::platform::StoreBE32(Packet.data(), static_cast<uint32_t>(Packet.size() - 4));
  return Packet;
}

// An engine at version 3 with one file open, fed from a request stream that repeats.
struct TBenchEngine {
  TSFTPServer Server;
  test::TMemoryFileSystem Files;
  ByteArray Requests;
  size_t Next = 0;
  uint64_t Replied = 0;
  ByteArray Handle;

  TBenchEngine() {
    Files.Attach(Server);
    Files.Files["/file"] = ByteArray(FileSize, 0x5A);
    Server.OnReceive = [this](TSFTPServer&, void* Buffer, int32_t MaxSize, int32_t& Written) {
      const size_t Count = std::min(Requests.size() - Next, static_cast<size_t>(MaxSize));
      std::memcpy(Buffer, Requests.data() + Next, Count);
      Next += Count;
      Written = static_cast<int32_t>(Count);
    };
    // The transport would take the reply from here; only its size is noted.
    Server.OnSend = [this](TSFTPServer&, const void*, int32_t Size) { Replied += static_cast<uint64_t>(Size); };
    Server.Open();
    Requests = {0, 0, 0, 5, SSH_FXP_INIT, 0, 0, 0, 3};
    Pump();
    ByteArray Open(4);
    TSftpWriter Writer(Open);
    Writer.WriteByte(SSH_FXP_OPEN);
    Writer.WriteUInt32(1);
    Writer.WriteString(std::string_view("/file"));
    Writer.WriteUInt32(0x3);
    Writer.WriteUInt32(0);
    corvane::platform::StoreBE32(Open.data(), static_cast<uint32_t>(Open.size() - 4));
    Requests = Open;
    Pump();
    Handle = TSftpHandleTable::HandleToString(0);
  }

  void Pump() {
    Next = 0;
    while (Next < Requests.size()) Server.DataAvailable();
  }
};

void Run(benchmark::State& State, TBenchEngine& Engine, size_t Requests) {
  Engine.Pump();  // warm up: every buffer at its working size
  const uint64_t Before = Allocations.load();
  for (auto _ : State) Engine.Pump();
  const uint64_t Allocated = Allocations.load() - Before;
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
  State.counters["allocs/request"] = static_cast<double>(Allocated) / static_cast<double>(State.iterations() * Requests);
}

void Ours_Read(benchmark::State& State) {
  TBenchEngine Engine;
  const auto Block = static_cast<uint32_t>(State.range(0));
  Engine.Requests.clear();
  size_t Count = 0;
  for (uint32_t Offset = 0; Offset < Block; Offset += TSFTPServer::MaxReadLength, ++Count) {
    const ByteArray Request = Frame(SSH_FXP_READ, 10 + Offset, Engine.Handle, Offset, TSFTPServer::MaxReadLength, nullptr);
    Engine.Requests.insert(Engine.Requests.end(), Request.begin(), Request.end());
  }
  Run(State, Engine, Count);
}

void Ours_Write(benchmark::State& State) {
  TBenchEngine Engine;
  const auto Block = static_cast<uint32_t>(State.range(0));
  const ByteArray Data(WritePiece, 0xA5);
  Engine.Requests.clear();
  size_t Count = 0;
  for (uint32_t Offset = 0; Offset < Block; Offset += WritePiece, ++Count) {
    const ByteArray Request = Frame(SSH_FXP_WRITE, 10 + Offset, Engine.Handle, Offset, std::min(WritePiece, Block - Offset), Data.data());
    Engine.Requests.insert(Engine.Requests.end(), Request.begin(), Request.end());
  }
  Run(State, Engine, Count);
}

void Memcpy_Block(benchmark::State& State) {
  const ByteArray Source(static_cast<size_t>(State.range(0)), 0x5A);
  ByteArray Target(Source.size());
  for (auto _ : State) {
    std::memcpy(Target.data(), Source.data(), Source.size());
    benchmark::DoNotOptimize(Target.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

}  // namespace

BENCHMARK(Ours_Read)->Arg(32 << 10)->Arg(256 << 10);
BENCHMARK(Ours_Write)->Arg(32 << 10)->Arg(256 << 10);
BENCHMARK(Memcpy_Block)->Arg(32 << 10)->Arg(256 << 10);
