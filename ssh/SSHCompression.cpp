// zlib streams of the SSH transport.
#include "ssh/SSHCompression.h"

#include "platform/Exceptions.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace {

constexpr uInt DeflateChunk = 65536;
constexpr uInt InflateChunk = 70000;
constexpr uInt FinishChunk = 4096;
constexpr int DefaultLevel = 6;

[[noreturn]] void CompressionFailed(int Result) {
  throw ESSHError(platform::FormatText("Compression failed, deflate returned [%d]", Result));
}

// Runs deflate with Flush into chunks of ChunkSize appended to Output, until a call leaves
// room in its chunk. Done answers whether a result ends the run.
template <class TDone>
void RunDeflate(z_stream& Stream, int Flush, uInt ChunkSize, ByteArray& Output, TDone&& Done) {
  for (;;) {
    const size_t Start = Output.size();
    Output.resize(Start + ChunkSize);
    Stream.next_out = Output.data() + Start;
    Stream.avail_out = ChunkSize;
    const int Result = deflate(&Stream, Flush);
    Output.resize(Start + ChunkSize - Stream.avail_out);
    if (Done(Result)) return;
  }
}

}  // namespace

void TZlibContext::End() noexcept {
  if (FKind == kDeflate) deflateEnd(&strm);
  if (FKind == kInflate) inflateEnd(&strm);
  FKind = kNone;
  strm = z_stream{};
}

void ZlibInitCompression(TZlibContext& Context, int32_t Level) {
  Context.End();
  if (Level < 1 || Level > 9) Level = DefaultLevel;
  if (deflateInit2(&Context.strm, Level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK)
    Context.FKind = TZlibContext::kDeflate;
}

void ZlibCompress(TZlibContext& Context, std::span<const uint8_t> Input, ByteArray& Output) {
  z_stream& Stream = Context.strm;
  Stream.next_in = const_cast<Bytef*>(Input.data());
  Stream.avail_in = static_cast<uInt>(Input.size());
  RunDeflate(Stream, Z_PARTIAL_FLUSH, DeflateChunk, Output, [&](int Result) {
    // Nothing to compress: zlib has nothing to do, which is no failure.
    if (Result == Z_BUF_ERROR && Stream.avail_in == 0) return true;
    if (Result != Z_OK) CompressionFailed(Result);
    return Stream.avail_out != 0;
  });
}

void ZlibFinishCompression(TZlibContext& Context, ByteArray& Output) {
  z_stream& Stream = Context.strm;
  Stream.next_in = nullptr;
  Stream.avail_in = 0;
  try {
    RunDeflate(Stream, Z_FINISH, FinishChunk, Output, [&](int Result) {
      if (Result == Z_STREAM_END) return true;
      if (Result != Z_OK || Stream.avail_out != 0) CompressionFailed(Result);
      return false;
    });
  } catch (...) {
    Context.End();
    throw;
  }
  Context.End();
}

void ZlibInitDecompression(TZlibContext& Context) {
  Context.End();
  if (inflateInit(&Context.strm) == Z_OK) Context.FKind = TZlibContext::kInflate;
}

void ZlibDecompress(TZlibContext& Context, std::span<const uint8_t> Input, ByteArray& Output, size_t Limit) {
  z_stream& Stream = Context.strm;
  Stream.next_in = const_cast<Bytef*>(Input.data());
  Stream.avail_in = static_cast<uInt>(Input.size());
  bool ChunkFilled = false;
  while (Stream.avail_in > 0 || ChunkFilled) {
    const size_t Start = Output.size();
    Output.resize(Start + InflateChunk);
    Stream.next_out = Output.data() + Start;
    Stream.avail_out = InflateChunk;
    const int Result = inflate(&Stream, Z_SYNC_FLUSH);
    Output.resize(Start + InflateChunk - Stream.avail_out);
    if (Output.size() > Limit)
      throw ESSHError(platform::FormatText("Decompression failed, payload exceeds %zu bytes", Limit));
    if (Result == Z_STREAM_END) return;
    // No progress: with all input taken the payload is complete (its size was a multiple of
    // the chunk); with input left the stream is stuck.
    if (Result == Z_BUF_ERROR) {
      if (Stream.avail_in == 0) return;
      throw ESSHError("Operation aborted");
    }
    if (Result != Z_OK)
      throw ESSHError(platform::FormatText("Decompression failed, inflate returned [%d]", Result));
    ChunkFilled = Stream.avail_out == 0;
  }
}

void ZlibEndDecompression(TZlibContext& Context) { Context.End(); }

}  // namespace corvane::ssh
