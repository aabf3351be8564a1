// Staging a backup archive through libarchive.
#include "tools/restore/StagedArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/Descriptor.h"
#include "tools/restore/Restore.h"

namespace corvane::restore {

namespace {

// Lets unique_ptr free the reader on each way out of StageArchive, including when an exception
// leaves it.
struct TReaderDeleter {
  void operator()(archive* Archive) const noexcept { archive_read_free(Archive); }
};

// Copies libarchive's reason into the exception's text before unwinding frees the reader that owns
// the string. The reason may be null, and then What stands alone.
[[noreturn]] void Fail(const std::string& What, archive* Archive) {
  const char* Reason = archive_error_string(Archive);
  throw ERestoreError(What + (Reason != nullptr ? std::string(": ") + Reason : std::string()));
}

// Loops because write may take fewer bytes than asked: of 65536 bytes with 40000 taken, the next
// round offers the remaining 25536.
void WriteAll(int Handle, const char* Data, size_t Size, const std::string& Path) {
  while (Size > 0) {
    const ssize_t Written = ::write(Handle, Data, Size);
    if (Written < 0) throw ERestoreError("Cannot write " + Path);
    Data += Written;
    Size -= static_cast<size_t>(Written);
  }
}

// O_EXCL makes the open fail if the path already exists, so a staged file is never overwritten. An
// entry without data leaves an empty file, since the first read returns 0.
void StageData(archive* Reader, const std::string& Path) {
  const platform::TDescriptor File(::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!File.Valid()) throw ERestoreError("Cannot create " + Path);
  char Buffer[65536];
  for (la_ssize_t Got; (Got = archive_read_data(Reader, Buffer, sizeof(Buffer))) != 0;) {
    if (Got < 0) Fail("Cannot read the backup archive", Reader);
    WriteAll(File.Get(), Buffer, static_cast<size_t>(Got), Path);
  }
}

}  // namespace

std::vector<TStagedEntry> StageArchive(const std::string& Archive, const std::vector<std::string>& Passwords,
                                       const std::string& Folder) {
  const std::unique_ptr<archive, TReaderDeleter> Reader(archive_read_new());
  if (!Reader) throw std::bad_alloc();
  archive_read_support_format_zip(Reader.get());
  for (const std::string& Password : Passwords) archive_read_add_passphrase(Reader.get(), Password.c_str());
  if (archive_read_open_filename(Reader.get(), Archive.c_str(), 65536) != ARCHIVE_OK) {
    Fail("Cannot open the backup archive", Reader.get());
  }
  std::vector<TStagedEntry> Entries;
  archive_entry* Entry = nullptr;
  int Result;
  // ARCHIVE_WARN still delivers a usable header, so such an entry is staged like the others.
  while ((Result = archive_read_next_header(Reader.get(), &Entry)) == ARCHIVE_OK || Result == ARCHIVE_WARN) {
    const char* Name = archive_entry_pathname(Entry);
    const std::string Shown = Name != nullptr ? Name : "";
    const std::string Target = EntryTarget(Shown);
    if (archive_entry_filetype(Entry) == AE_IFDIR && archive_entry_hardlink(Entry) == nullptr) continue;
    // libarchive reports a hard link apart from the file type, so the type alone would not reveal
    // one.
    if (archive_entry_filetype(Entry) != AE_IFREG || archive_entry_hardlink(Entry) != nullptr) {
      throw ERestoreError("The backup archive's entry " + Shown + " is not a plain file");
    }
    TStagedEntry& Staged = Entries.emplace_back();
    Staged.Target = Target;
    // Folder is joined without a separator, so it must end with a slash. The entry is already in
    // the list, so numbering starts at 1: "/tmp/s/" gives "/tmp/s/1".
    Staged.Staged = Folder + std::to_string(Entries.size());
    // Drops write permission for group and others as well as the set-id and sticky bits: 0664
    // becomes 0644.
    Staged.Mode = archive_entry_perm(Entry) & 0755;
    StageData(Reader.get(), Staged.Staged);
  }
  // Only ARCHIVE_EOF means that the whole archive was read; any other result would otherwise
  // return a partial list as if complete.
  if (Result != ARCHIVE_EOF) Fail("Cannot read the backup archive", Reader.get());
  return Entries;
}

}  // namespace corvane::restore
