// Adding files to zip, tar, gzip and bzip2 archives from scripts. An existing archive is
// rewritten into a new file beside it with the added files, which then takes its place, so a
// failure leaves the old archive as it was.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "scripting/FileHandle.h"
#include "scripting/FileSearch.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

// archive_read_free also closes an archive that is still open, so dropping a TReader at any point
// is enough to end the reading.
struct TReadDeleter {
  void operator()(archive* Archive) const noexcept { archive_read_free(Archive); }
};
struct TWriteDeleter {
  // Freeing a writer that was not closed can still push pending bytes to its descriptor, so the
  // descriptor has to outlive the TWriter.
  void operator()(archive* Archive) const noexcept { archive_write_free(Archive); }
};
struct TEntryDeleter {
  void operator()(archive_entry* Entry) const noexcept { archive_entry_free(Entry); }
};
using TReader = std::unique_ptr<archive, TReadDeleter>;
using TWriter = std::unique_ptr<archive, TWriteDeleter>;

enum class TKind { Zip, Tar, TarGzip, TarBzip2 };

// Raises with libarchive's own reason after What when Archive is given and has one. The reason is
// copied into the message before unwinding frees the archive that owns the text.
[[noreturn]] void Fail(const std::string& What, archive* Archive = nullptr) {
  const char* Reason = Archive != nullptr ? archive_error_string(Archive) : nullptr;
  throw platform::EBaseError(What + (Reason != nullptr ? std::string(": ") + Reason : std::string()));
}

// Chooses the format of an archive that has no contents yet, from its ending and regardless of
// case: "Logs.TAR.GZ" ends in ".gz" and gives TarGzip. A name with no listed ending gives Zip.
TKind KindByName(const std::string& Name) {
  const std::string Lower = platform::LowerCaseASCII(Name);
  const auto EndsWith = [&Lower](std::string_view Suffix) { return Lower.ends_with(Suffix); };
  if (EndsWith(".tar")) return TKind::Tar;
  if (EndsWith(".tgz") || EndsWith(".gz")) return TKind::TarGzip;
  if (EndsWith(".tbz") || EndsWith(".tbz2") || EndsWith(".bz2")) return TKind::TarBzip2;
  return TKind::Zip;
}

// Tells the format of an archive that is being read, so that the rewritten one keeps it. Call it
// only after the first header was requested, because libarchive settles the format at that point.
// The mask drops the variant bits and leaves the format family.
TKind KindByContent(archive* Reader) {
  if ((archive_format(Reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) return TKind::Zip;
  switch (archive_filter_code(Reader, 0)) {
    case ARCHIVE_FILTER_GZIP: return TKind::TarGzip;
    case ARCHIVE_FILTER_BZIP2: return TKind::TarBzip2;
    default: return TKind::Tar;
  }
}

// The new archive's file beside the old one, removed unless it has taken the old one's place.
class TPartFile {
public:
  // Builds a name that no other part file in use shares: for "a.zip" in process 812 the first is
  // "a.zip.part812-0", the next "a.zip.part812-1". The process number separates processes, the
  // atomic counter separates threads. Staying in the target's folder lets the later rename work
  // within one file system.
  explicit TPartFile(const std::string& Target) {
    static std::atomic<unsigned> Counter{0};
    FName = Target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(Counter++);
    // O_EXCL makes the open fail if the name is already there, so an existing file is never
    // written over.
    FFile.emplace(FName, O_WRONLY | O_CREAT | O_EXCL);
    if (!FFile->IsOpen()) {
      FName.clear();
      Fail("Cannot create the archive " + Target);
    }
  }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;
  ~TPartFile() {
    // The descriptor is closed before the name goes. An empty FName means that Replace has
    // succeeded and nothing is left to remove.
    FFile.reset();
    if (!FName.empty()) ::unlink(FName.c_str());
  }
  int Handle() const noexcept { return FFile->Get(); }
  // Puts the finished file in the target's place. Sync and close come before the rename, so the
  // old archive is given up only once the new data is reported as written; rename then swaps the
  // name in one step.
  void Replace(const std::string& Target) {
    // The result is kept rather than tested at once so that the file is closed even when the sync
    // failed.
    const bool Synced = ::fsync(FFile->Get()) == 0;
    if (!FFile->Close() || !Synced) Fail("Cannot write the archive " + Target);
    if (::rename(FName.c_str(), Target.c_str()) != 0) Fail("Cannot replace the archive " + Target);
    // From here the file is the archive itself, and clearing the name keeps the destructor from
    // deleting it. When a step above raises, the name is still set and the part file is removed.
    FName.clear();
  }

private:
  std::string FName;
  std::optional<TFileHandle> FFile;
};

// Sets format, then compression, then output, the order libarchive expects; the first result other
// than ARCHIVE_OK skips the remaining steps and raises. The descriptor stays the caller's to
// close.
TWriter OpenWriter(TKind Kind, int Handle) {
  TWriter Writer(archive_write_new());
  if (!Writer) throw std::bad_alloc();
  // Restricted pax writes plain ustar headers and adds extended ones only for what ustar cannot
  // hold, such as very long names.
  int Result = Kind == TKind::Zip ? archive_write_set_format_zip(Writer.get()) : archive_write_set_format_pax_restricted(Writer.get());
  if (Result == ARCHIVE_OK && Kind == TKind::TarGzip) Result = archive_write_add_filter_gzip(Writer.get());
  if (Result == ARCHIVE_OK && Kind == TKind::TarBzip2) Result = archive_write_add_filter_bzip2(Writer.get());
  if (Result == ARCHIVE_OK) Result = archive_write_open_fd(Writer.get(), Handle);
  if (Result != ARCHIVE_OK) Fail("Cannot write the archive", Writer.get());
  return Writer;
}

void WriteData(archive* Writer, const void* Data, size_t Size) {
  if (Size > 0 && archive_write_data(Writer, Data, Size) < 0) Fail("Cannot write the archive", Writer);
}

// The entries of the open archive Reader, whose first header Entry already holds, except those
// named in Skip.
void CopyEntries(archive* Reader, archive_entry* Entry, archive* Writer, const std::set<std::string>& Skip) {
  int Result = ARCHIVE_OK;
  // The caller has already read the first header, so the body runs before the next one is
  // requested.
  do {
    const char* Name = archive_entry_pathname(Entry);
    // The data of a skipped entry needs no reading, since archive_read_next_header passes over
    // whatever is left of it.
    if (!Skip.contains(Name != nullptr ? Name : "")) {
      if (archive_write_header(Writer, Entry) != ARCHIVE_OK) Fail("Cannot write the archive", Writer);
      char Buffer[65536];
      for (la_ssize_t Got; (Got = archive_read_data(Reader, Buffer, sizeof(Buffer))) != 0;) {
        if (Got < 0) Fail("Cannot read the archive", Reader);
        WriteData(Writer, Buffer, static_cast<size_t>(Got));
      }
    }
    // A warning still delivers a usable header, so copying goes on. Any end other than ARCHIVE_EOF
    // raises, which happens before the old archive is replaced.
    Result = archive_read_next_header(Reader, &Entry);
  } while (Result == ARCHIVE_OK || Result == ARCHIVE_WARN);
  if (Result != ARCHIVE_EOF) Fail("Cannot read the archive", Reader);
}

// Stores the file at Path under Name. Size, mode and times come from the open descriptor, so they
// describe the very file that is read, and they must be in the entry before its header is written
// ahead of the data.
void AddFile(archive* Writer, const std::string& Path, const std::string& Name) {
  const TFileHandle File(Path, O_RDONLY);
  struct stat Info;
  if (!File.IsOpen() || ::fstat(File.Get(), &Info) != 0) Fail("Cannot open the file " + Path);
  std::unique_ptr<archive_entry, TEntryDeleter> Entry(archive_entry_new());
  archive_entry_copy_stat(Entry.get(), &Info);
  archive_entry_set_pathname(Entry.get(), Name.c_str());
  if (archive_write_header(Writer, Entry.get()) != ARCHIVE_OK) Fail("Cannot write the archive", Writer);
  char Buffer[65536];
  for (ssize_t Got; (Got = ::read(File.Get(), Buffer, sizeof(Buffer))) != 0;) {
    if (Got < 0) Fail("Cannot read the file " + Path);
    WriteData(Writer, Buffer, static_cast<size_t>(Got));
  }
}

}  // namespace

// Collects the matching regular files, copies the old entries that they do not replace into a part
// file, adds the files and swaps the part file in. Failures to read or write raise, so the result
// is true whenever the call returns. When nothing matches, the archive is still rewritten, or
// created without entries.
bool AddToZip(const std::string& FileMask, const std::string& ZipFile) {
  if (ZipFile.empty()) Fail("No archive name");
  std::set<std::string> Names;
  std::vector<TFoundEntry> Files;
  for (TFoundEntry& Found : FindMatches(FileMask)) {
    struct stat Info;
    // The archive may match its own mask and must not be added to itself. stat follows links, so a
    // link to a regular file is taken, while folders and devices are passed over.
    if (Found.Path == ZipFile || ::stat(Found.Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
    // The name has to be taken before Found is moved from. Entries are stored without a folder:
    // adding "docs/a.txt" replaces an old entry "a.txt" but leaves an old "sub/a.txt" alone.
    Names.insert(ExtractFileName(Found.Path));
    Files.push_back(std::move(Found));
  }

  TReader Reader;
  archive_entry* First = nullptr;
  TKind Kind = KindByName(ZipFile);
  struct stat Existing;
  // An empty file counts as no archive: nothing is read from it and the name decides the format.
  if (::stat(ZipFile.c_str(), &Existing) == 0 && Existing.st_size > 0) {
    Reader.reset(archive_read_new());
    if (!Reader) throw std::bad_alloc();
    archive_read_support_format_all(Reader.get());
    archive_read_support_filter_all(Reader.get());
    if (archive_read_open_filename(Reader.get(), ZipFile.c_str(), 65536) != ARCHIVE_OK) {
      Fail("Cannot open the archive " + ZipFile, Reader.get());
    }
    const int Result = archive_read_next_header(Reader.get(), &First);
    if (Result != ARCHIVE_OK && Result != ARCHIVE_EOF) Fail("Cannot read the archive " + ZipFile, Reader.get());
    // The contents override the name, so a gzip-compressed tar called "x.zip" stays one. An
    // archive that holds no entries ends at once and leaves no header to copy.
    Kind = KindByContent(Reader.get());
    if (Result == ARCHIVE_EOF) First = nullptr;
  }

  // Part must be declared before Writer: destruction runs in reverse, so after a failure the
  // writer is freed while its descriptor is still open.
  TPartFile Part(ZipFile);
  TWriter Writer = OpenWriter(Kind, Part.Handle());
  if (First != nullptr) CopyEntries(Reader.get(), First, Writer.get(), Names);
  for (const TFoundEntry& File : Files) AddFile(Writer.get(), File.Path, ExtractFileName(File.Path));
  // Closing writes the tail of the archive, such as the zip directory or the last compressed
  // block, so it must come before Replace closes the descriptor.
  if (archive_write_close(Writer.get()) != ARCHIVE_OK) Fail("Cannot write the archive " + ZipFile, Writer.get());
  Part.Replace(ZipFile);
  return true;
}

}  // namespace corvane::scripting
