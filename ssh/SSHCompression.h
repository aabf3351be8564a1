// Transport compression ("zlib" and "zlib@openssh.com", RFC 4253 section 6.2): one zlib
// stream per direction that lives across packets. Each outgoing payload is deflated and
// flushed to a byte boundary, so the peer decodes every packet whole; each incoming payload is
// inflated completely, up to a bound, so a compression bomb ends the connection instead of
// exhausting memory. The endpoint (SSHClass.h) owns the two streams and runs them per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <zlib.h>

#include "platform/Bytes.h"

namespace corvane::ssh {

using platform::ByteArray;

// One zlib stream; ended when the context goes.
class TZlibContext {
public:
  TZlibContext() = default;
  ~TZlibContext() { End(); }
  TZlibContext(const TZlibContext&) = delete;
  TZlibContext& operator=(const TZlibContext&) = delete;

  // The stream has been started and not yet ended.
  bool Active() const noexcept { return FKind != kNone; }
  // Ends the stream without flushing it (deflateEnd or inflateEnd).
  void End() noexcept;

  z_stream strm{};

private:
  friend void ZlibInitCompression(TZlibContext&, int32_t);
  friend void ZlibInitDecompression(TZlibContext&);
  enum { kNone, kDeflate, kInflate } FKind = kNone;
};

// deflateInit2: method deflated, 15 window bits, memory level 8, default strategy; a Level
// outside 1..9 compresses at 6. A stream that fails to start shows it at its first use.
void ZlibInitCompression(TZlibContext& Context, int32_t Level);
// Appends the compressed Input to Output, flushed with Z_PARTIAL_FLUSH. Raises ESSHError
// "Compression failed, deflate returned [%d]".
void ZlibCompress(TZlibContext& Context, std::span<const uint8_t> Input, ByteArray& Output);
// Appends the end of the stream (Z_FINISH) to Output and ends it, also when that raises.
void ZlibFinishCompression(TZlibContext& Context, ByteArray& Output);

void ZlibInitDecompression(TZlibContext& Context);
// Appends the whole decompression of Input (flushed with Z_SYNC_FLUSH) to Output. Raises
// ESSHError "Decompression failed, inflate returned [%d]" for damaged data, "Operation
// aborted" when inflate can make no progress with input left, and "Decompression failed,
// payload exceeds %d bytes" when Output would grow past Limit bytes.
void ZlibDecompress(TZlibContext& Context, std::span<const uint8_t> Input, ByteArray& Output, size_t Limit);
void ZlibEndDecompression(TZlibContext& Context);

}  // namespace corvane::ssh
