/*
 * Checks the base library in small independent tests: byte and hex helpers, object identifiers,
 * character sets, streams, secret memory, time, the shared lock and the buffer list. Most tests
 * compare results with fixed values, often converting there and back. The secret memory test puts
 * a checking allocator beneath the wiping one and reads the blocks as they are given back; its
 * counters are static and have to be reset before each run. The lock tests use real threads, which
 * must be joined before their result is read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/BufferTypeList.h"
#include "platform/Bytes.h"
#include "platform/Charset.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/OID.h"
#include "platform/SecretBytes.h"
#include "platform/SharedResource.h"
#include "platform/Streams.h"
#include "tests/support/ReadLimitStream.h"

namespace corvane::platform {
namespace {

TEST(Bytes, HelpersAndHex) {
  const ByteArray A = {1, 2, 3, 4, 5};
  EXPECT_TRUE(CompareContent(A, ByteArray{1, 2, 3, 4, 5}));
  EXPECT_FALSE(CompareContent(A, ByteArray{1, 2, 3, 4}));
  EXPECT_EQ(CloneArray(A, 1, 2), (ByteArray{2, 3}));
  // The count is cut to what is there: from index 3 only two of the ten bytes exist. A start
  // behind the end gives an empty array.
  EXPECT_EQ(CloneArray(A, 3, 10), (ByteArray{4, 5}));
  EXPECT_TRUE(CloneArray(A, 9, 1).empty());
  EXPECT_EQ(SwapUInt32(0x11223344u), 0x44332211u);
  EXPECT_EQ(BytesToHex(A), "0102030405");
  EXPECT_EQ(HexToBytes("0a FF\n10"), (ByteArray{0x0A, 0xFF, 0x10}));
  // White space between digits is skipped, but an odd number of digits or a sign that is no hex
  // digit is an error.
  EXPECT_THROW(HexToBytes("abc"), EConvertError);
  EXPECT_THROW(HexToBytes("zz"), EConvertError);
  EXPECT_EQ(FormatText("Unsupported algorithm (%d) %s", 28929, "x"), "Unsupported algorithm (28929) x");
}

TEST(OID, TextConversions) {
  // The first two arcs share one number, 40 times the first plus the second: 1.3 gives 43, or 2b.
  // Larger numbers take seven bits per byte with the top bit set on all but the last: 2.999 is
  // 1079, or 8 * 128 + 55, hence 88 37.
  const struct {
    const char* Text;
    const char* Hex;
  } Cases[] = {{"1.3.14.3.2.26", "2b0e03021a"},
               {"1.2.840.113549.1.1.1", "2a864886f70d010101"},
               {"2.16.840.1.101.3.4.2.1", "608648016503040201"},
               {"2.999.3", "883703"},
               {"0.39", "27"}};
  for (const auto& C : Cases) {
    EXPECT_EQ(BytesToHex(StrToOID(C.Text)), C.Hex) << C.Text;
    EXPECT_EQ(OIDToStr(HexToBytes(C.Hex)), C.Text);
    EXPECT_TRUE(IsOID(HexToBytes(C.Hex), C.Text)) << C.Text;
  }
  // A prefix, an extension or another arc is another OID.
  EXPECT_FALSE(IsOID(HexToBytes("2a864886f70d0101"), "1.2.840.113549.1.1.1"));
  EXPECT_FALSE(IsOID(HexToBytes("2a864886f70d01010100"), "1.2.840.113549.1.1.1"));
  EXPECT_FALSE(IsOID(HexToBytes("2a864886f70d010102"), "1.2.840.113549.1.1.1"));
  // Empty content is no identifier, not even 0.0, whose encoding is one zero byte.
  EXPECT_FALSE(IsOID({}, "0.0"));
  // At least two arcs are needed, the first at most 2, and the second at most 39 below 0 and 1.
  // Empty arcs and letters are errors as well.
  for (const char* Bad : {"", "1", "3.1", "1.40", "1..2", "1.2.x", "1.2."})
    EXPECT_THROW(StrToOID(Bad), EConvertError) << Bad;
  // Hostile content octets still give bounded text.
  EXPECT_EQ(OIDToStr(HexToBytes("2b0e83")), "1.3.14.?");
  // The top bit promises another byte that never comes. Arcs read before such a place are kept, as
  // in the case above, and the unfinished one becomes a single "?".
  EXPECT_EQ(OIDToStr(HexToBytes("80")), "?");
  EXPECT_EQ(OIDToStr(ByteArray(40, 0xFF)), "?");
}

TEST(Charset, Conversions) {
  const std::string Text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";  // "Grüße € 😀"
  const std::u16string Wide = UTF8ToUTF16(Text);
  // The last character lies beyond 16 bits and takes two units, D83D and DE00. In the ANSI form it
  // is still one character and so gives one "?".
  EXPECT_EQ(Wide, (std::u16string{u'G', u'r', 0xFC, 0xDF, u'e', u' ', 0x20AC, u' ', 0xD83D, 0xDE00}));
  EXPECT_EQ(UTF16ToUTF8(Wide), Text);
  EXPECT_EQ(UTF8ToAnsi(Text), "Gr\xFC\xDF" "e \x80 ?");
  // The exact form exists only where nothing would be replaced.
  EXPECT_FALSE(UTF8ToAnsiExact(Text));
  // U+0081 has the byte 0x81 of its own, so nothing is replaced and the exact form exists.
  EXPECT_EQ(UTF8ToAnsiExact("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xC2\x81"), "Gr\xFC\xDF" "e \x80 \x81");
  EXPECT_FALSE(UTF8ToAnsiExact("a\xC3"));
  // A replacement character that is already in the text has no ANSI byte, so it rules out the
  // exact form too.
  EXPECT_FALSE(UTF8ToAnsiExact("\xEF\xBF\xBD"));
  EXPECT_EQ(AnsiToUTF8("Gr\xFC\xDF" "e \x80"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  // Malformed input is replaced, never over-read.
  EXPECT_EQ(UTF8ToUTF16("a\xC3"), (std::u16string{u'a', 0xFFFD}));
  EXPECT_EQ(UTF8ToUTF16("\xED\xA0\x80"), (std::u16string{0xFFFD}));  // encoded surrogate
  EXPECT_EQ(UTF8ToUTF16("\xC0\xAF"), (std::u16string{0xFFFD}));      // overlong
  EXPECT_EQ(UTF16ToUTF8(std::u16string{0xD800}), "\xEF\xBF\xBD");
}

TEST(Streams, MemoryStream) {
  TMemoryStream S;
  S.WriteBytes({1, 2, 3, 4});
  EXPECT_EQ(S.Size(), 4);
  S.SetPosition(1);
  uint8_t Buf[8] = {};
  // Read gives what is left, here three of the eight bytes asked for. ReadBuffer below takes all
  // or throws.
  EXPECT_EQ(S.Read(Buf, 8), 3);
  EXPECT_EQ(Buf[0], 2);
  S.SetPosition(3);
  EXPECT_THROW(S.ReadBuffer(Buf, 2), EReadError);
  // Two before the end of four is position 2, so three bytes written there replace two and append
  // one.
  S.Seek(-2, TSeekOrigin::soEnd);
  S.WriteBytes({9, 9, 9});
  EXPECT_EQ(S.Bytes(), (ByteArray{1, 2, 9, 9, 9}));
  EXPECT_THROW(S.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  S.SetSize(2);
  // The position was 5, behind the new end, and is pulled back to it.
  EXPECT_EQ(S.Position(), 2);
}

TEST(Streams, ReadBytesIsBoundedByWhatTheStreamHolds) {
  test::TReadLimitStream S("0123456789");
  S.SetPosition(4);
  EXPECT_EQ(S.ReadBytes(INT32_MAX), BytesOf("456789"));
  // The stream records the largest read asked of it. Six shows that the request was cut to the
  // remaining bytes beforehand and not passed on as two gigabytes.
  EXPECT_EQ(S.LargestRead(), 6);
  S.SetPosition(1);
  EXPECT_EQ(S.ReadBytes(3), BytesOf("123"));
  EXPECT_TRUE(S.ReadBytes(0).empty());
  EXPECT_TRUE(S.ReadBytes(-5).empty());
}

TEST(Streams, FileStreamRoundTripAndCopy) {
  // The process number keeps test runs at the same time from sharing a file.
  const auto Path = std::filesystem::temp_directory_path() / ("corvane-stream-" + std::to_string(getpid()));
  {
    // The inner block closes the file before its rights are checked and it is opened again.
    TFileStream F(Path.string(), fmCreate);
    F.WriteBytes({5, 6, 7});
  }
  EXPECT_EQ(std::filesystem::status(Path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    TFileStream F(Path.string(), fmOpenRead);
    EXPECT_EQ(F.Size(), 3);
    TMemoryStream M;
    // A count of 0 copies the whole source.
    M.CopyFrom(F, 0);
    EXPECT_EQ(M.Bytes(), (ByteArray{5, 6, 7}));
  }
  // Rewriting a file that others could read takes it back to the owner alone.
  std::filesystem::permissions(Path, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  // The temporary stream is closed at the end of this statement, before the rights are read.
  TFileStream(Path.string(), fmCreate).WriteBytes({8});
  EXPECT_EQ(std::filesystem::status(Path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove(Path);
  EXPECT_THROW(TFileStream(Path.string(), fmOpenRead), EFOpenError);
}

// Memory under the wiping allocator, checked as it comes back: a block that still holds a
// non-zero byte counts as dirty.
struct TBlockCheck {
  // Static and outside the allocator template, so that copies of the allocator and versions for
  // other types count into the same place.
  static inline int Returned = 0;
  static inline int Dirty = 0;
};

template <class T>
struct TZeroCheckingAllocator {
  using value_type = T;
  TZeroCheckingAllocator() = default;
  // Containers may rebind an allocator to another type, which needs this conversion. There is no
  // state to carry over.
  template <class U>
  TZeroCheckingAllocator(const TZeroCheckingAllocator<U>&) {}
  T* allocate(size_t Count) { return std::allocator<T>().allocate(Count); }
  void deallocate(T* Block, size_t Count) {
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Block);
    ++TBlockCheck::Returned;
    // Looks at the whole capacity and not just the elements in use, and has to do so before the
    // block goes back, as it may not be read afterwards.
    if (std::any_of(Bytes, Bytes + Count * sizeof(T), [](uint8_t B) { return B != 0; })) ++TBlockCheck::Dirty;
    std::allocator<T>().deallocate(Block, Count);
  }
  template <class U>
  bool operator==(const TZeroCheckingAllocator<U>&) const {
    // Any instance can free the blocks of another, so a moved vector may take over the block as it
    // is.
    return true;
  }
};

// Exercises a vector the way secrets are used: growth through several blocks, a copy, a move,
// shrinking, emptying.
template <class TVector>
void UseLikeASecret() {
  TVector Secret;
  for (int I = 0; I < 1000; ++I) Secret.push_back(static_cast<uint8_t>(0xA5 ^ I));
  TVector Copy = Secret;
  TVector Moved = std::move(Secret);
  // Resizing alone keeps the block with the old bytes behind the tenth; shrinking then asks for a
  // smaller one, which gives the old block back.
  Copy.resize(10);
  Copy.shrink_to_fit();
  Moved.insert(Moved.begin(), 3, 0x5A);
}

TEST(SecretBytes, EveryBlockIsWipedBeforeItIsFreed) {
  TBlockCheck::Returned = TBlockCheck::Dirty = 0;
  // The plain vector comes first to prove that the check can fail. Without it, a zero count below
  // would say little.
  UseLikeASecret<std::vector<uint8_t, TZeroCheckingAllocator<uint8_t>>>();
  EXPECT_GT(TBlockCheck::Dirty, 0) << "the check sees bytes left behind by a plain vector";

  TBlockCheck::Returned = TBlockCheck::Dirty = 0;
  // The checking allocator lies beneath the wiping one, so it sees each block after the wipe.
  UseLikeASecret<std::vector<uint8_t, TWipingAllocator<uint8_t, TZeroCheckingAllocator<uint8_t>>>>();
  EXPECT_GT(TBlockCheck::Returned, 5) << "growth, copy, shrink and insert each give blocks back";
  EXPECT_EQ(TBlockCheck::Dirty, 0);
}

TEST(SecretBytes, HelpersCopyTakeOverAndWipe) {
  ByteArray Plain = BytesOf("secret");
  const TSecretBytes Copy = SecretCopy(Plain);
  EXPECT_TRUE(std::equal(Copy.begin(), Copy.end(), Plain.begin(), Plain.end()));
  TSecretBytes Taken = TakeSecret(std::move(Plain));
  EXPECT_EQ(Taken, Copy);
  // Plain is read after the move on purpose: it keeps its six bytes, now zero, so TakeSecret has
  // copied and wiped instead of taking the block.
  EXPECT_EQ(Plain, ByteArray(6, 0)) << "the plain copy is wiped";
  Wipe(Taken);
  EXPECT_TRUE(Taken.empty());
  EXPECT_EQ(Taken.capacity(), 0u) << "the block is given back, not kept for reuse";
}

TEST(Clock, DayNumbers) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 36526.5);
  // Before day 0 the whole part is negative, but the time of day still counts upwards in the
  // fraction: day -1 at six o'clock is -1.25, not -0.75.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  const auto Now = std::chrono::system_clock::now();
  const auto Back = FromDateTime(ToDateTime(Now));
  // A day number in a double does not keep the clock's full resolution, so a small difference is
  // allowed.
  EXPECT_LE(std::chrono::abs(Back - Now), std::chrono::milliseconds(2));
  const uint32_t T0 = GetTickCount();
  // The unsigned difference stays right even if the counter wraps between the two calls.
  EXPECT_LE(GetTickCount() - T0, 1000u);
  const uint64_t C0 = HighResolutionCounter();
  EXPECT_LE(C0, HighResolutionCounter());
}

TEST(SharedResource, WriterMayReenterAndExcludesReaders) {
  TSharedResource Lock;
  {
    // All three locks are taken by one thread, which would wait for itself here if a writer could
    // not enter again, for writing or reading.
    TWriteLock Outer(Lock);
    TWriteLock Inner(Lock);
    TReadLock Read(Lock);
  }
  // Each side counts itself in while it holds the lock; a writer must find nobody else
  // inside, a reader no writer.
  std::atomic<int> Writers{0}, Readers{0};
  std::atomic<bool> Overlap{false};
  std::vector<std::jthread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 2000; ++I) {
        // Even numbers write and odd ones read, four threads each.
        if (T % 2 == 0) {
          TWriteLock W(Lock);
          // fetch_add returns the count from before, so anything but 0 means another writer is
          // inside.
          if (Writers.fetch_add(1) != 0 || Readers.load() != 0) Overlap = true;
          // Giving up the processor while holding the lock gives other threads a chance to break
          // in, if the lock allowed it.
          std::this_thread::yield();
          Writers.fetch_sub(1);
        } else {
          TReadLock R(Lock);
          // A reader enters again while writers may be waiting. If those were let in first, this
          // thread and the writer would block each other.
          TReadLock Again(Lock);
          Readers.fetch_add(1);
          if (Writers.load() != 0) Overlap = true;
          std::this_thread::yield();
          Readers.fetch_sub(1);
        }
      }
    });
  // Destroying the jthreads joins them, so Overlap is final when it is read.
  Threads.clear();
  EXPECT_FALSE(Overlap);
}

TEST(SharedResource, DisabledItTakesNothing) {
  TSharedResource Lock;
  EXPECT_TRUE(Lock.Enabled());
  // Switched off before any lock is taken, so taking and releasing see the same setting.
  Lock.SetEnabled(false);
  TWriteLock Held(Lock);
  // Another thread gets through while this one holds it for writing.
  auto Other = std::async(std::launch::async, [&] {
    TWriteLock Write(Lock);
    TReadLock Read(Lock);
  });
  EXPECT_EQ(Other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(BufferTypeList, KeepsOrder) {
  TBufferTypeList L;
  L.Add({1});
  L.Add({2, 3});
  ASSERT_EQ(L.Count(), 2u);
  EXPECT_EQ(L.Item(1), (ByteArray{2, 3}));
  // Items count from 0, so with two entries index 2 is the first one outside and throws.
  EXPECT_THROW(L.Item(2), std::out_of_range);
}

}  // namespace
}  // namespace corvane::platform
