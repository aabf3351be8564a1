// A small file system in memory that answers an SFTP engine's events: files and folders under
// absolute paths, open files and listings as owned objects (so leaks show), links, locks and the
// extension events. The engine tests, the fuzz target and the benchmark drive engines with it.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Bytes.h"
#include "sftp/SftpServer.h"

namespace corvane::sftp::test {

// Attach fills a server's event slots with lambdas that work on the maps below. Paths pass through
// Normalize and then serve as map keys. Opening a file or folder stores a new object in FOpenFiles
// or FListings and hands out its address as Data; later events bring that address back, and the
// close events erase the entry. Failures go through Fail, while success usually leaves Code and
// Comment as the caller passed them. Many lambdas keep a pointer to this object, so it must stay
// at its address while a server can still raise events.
class TMemoryFileSystem {
public:
  // Files never grow beyond this (a hostile offset must not exhaust memory).
  static constexpr int64_t MaxFileSize = int64_t{1} << 24;

  // Keys must have the form Normalize returns, also when a test inserts directly, or the events
  // will not find them. Direct inserts skip the parent check, so "/a/b" can exist without a "/a"
  // in Directories.
  std::map<std::string, platform::ByteArray> Files;
  // The root is there from the start because creating "/x" requires its parent "/" to be in this
  // set.
  std::set<std::string> Directories{"/"};
  // Maps a normalized link path to its target as given. Exists, Stat and OpenFile do not look
  // here, so links are not followed.
  std::map<std::string, std::string> Links;
  // Arguments the last events saw, for the tests that check them.
  TSftpFileOpenModes LastModes;
  // Written by both the open and the block event, so check it before raising the other one.
  TSftpFileOpenAccess LastAccess;
  uint32_t LastDesiredAccess = 0;
  TSftpRenameFlags LastRenameFlags;
  TSftpRealpathControl LastControl = rcNoCheck;
  std::vector<std::string> LastComposePath;
  // Tells a null compose path from an empty one, since LastComposePath is empty in both cases.
  bool LastComposePathGiven = false;
  // The count the engine asked for, not the number of bytes delivered.
  int32_t LastReadCount = 0;
  // Holds the byte offset of the last read, or the line number after a text seek.
  int64_t LastOffset = 0;
  // Becomes "data" after a successful copy between handles; the copy by path leaves it alone.
  std::string LastCopy;
  // A running balance: plus one for a block, minus one for an unblock. Ranges are not kept, so
  // overlaps are not noticed.
  int32_t Blocks = 0;

  // Live open files and listings (each must be released through a close event).
  size_t OpenObjects() const { return FOpenFiles.size() + FListings.size(); }

  // Gives one spelling per simple path: "" and "." become "/", and "a/b/" becomes "/a/b". Inner
  // "..", "." and doubled slashes are left as they are.
  static std::string Normalize(std::string Path) {
    if (Path.empty() || Path == ".") return "/";
    // Adding the leading slash first lets the loop below stop at one character, so "//" ends as
    // "/" and not as an empty string.
    if (Path.front() != '/') Path.insert(Path.begin(), '/');
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    return Path;
  }

  // Two servers attached to the same object would share its files and its recorded arguments.
  void Attach(TSFTPServer& Server) {
    Server.OnOpenFile = [this](TSFTPServer&, const std::string& Path, TSftpFileOpenModes Modes, TSftpFileOpenAccess Access,
                               uint32_t DesiredAccess, TSftpFileAttributes&, void*& Data, int32_t& Code, std::string& Comment) {
      // The arguments are stored before OpenFile can refuse, so a test can also inspect the modes
      // of a failed open.
      LastModes = Modes;
      LastAccess = Access;
      LastDesiredAccess = DesiredAccess;
      OpenFile(Normalize(Path), Modes, Data, Code, Comment);
    };
    Server.OnCloseHandle = [this](TSFTPServer&, void* Data, int32_t& Code, std::string& Comment) {
      // Erasing the map entry destroys the owned object. A result of 0 means Data is not an open
      // file, which also covers a second close.
      if (FOpenFiles.erase(Data) == 0) Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Not open");
    };
    Server.OnReadFile = [this](TSFTPServer&, void* Data, int64_t Offset, void* Buffer, int32_t Count, int32_t& Read,
                               int32_t& Code, std::string& Comment) {
      // Recorded ahead of the checks, so a read that ends in EOF updates these fields too.
      LastReadCount = Count;
      LastOffset = Offset;
      platform::ByteArray* File = OpenContent(Data);
      if (File == nullptr) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Gone");
      const platform::ByteArray& Content = *File;
      // An offset equal to the size is already the end: a 10-byte file gives EOF from offset 10
      // on, an empty one from 0. Passing this check also keeps the subtraction below from
      // wrapping.
      if (Offset < 0 || static_cast<uint64_t>(Offset) >= Content.size()) return Fail(Code, Comment, SSH_FX_EOF, "End of file");
      // Near the end the read is short: with 100000 bytes, offset 99990 and Count 100, Read
      // becomes 10.
      Read = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(Count), Content.size() - static_cast<uint64_t>(Offset)));
      std::memcpy(Buffer, Content.data() + Offset, static_cast<size_t>(Read));
    };
    Server.OnWriteFile = [this](TSFTPServer&, void* Data, int64_t Offset, const void* Buffer, int32_t Count, int32_t& Code,
                                std::string& Comment) {
      platform::ByteArray* File = OpenContent(Data);
      if (File == nullptr) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Gone");
      platform::ByteArray& Content = *File;
      // Comparing against MaxFileSize - Count avoids an overflow that Offset + Count could cause.
      // With Count 100 the highest accepted offset is 16777216 - 100 = 16777116.
      if (Offset < 0 || Offset > MaxFileSize - Count) return Fail(Code, Comment, SSH_FX_FAILURE, "Offset out of range");
      const size_t End = static_cast<size_t>(Offset) + static_cast<size_t>(Count);
      // The file only grows here; a write inside the existing content keeps its length. For an
      // offset past the end, resize fills the gap.
      if (End > Content.size()) Content.resize(End);
      // For an empty write either pointer may be null, which memcpy does not permit even with a
      // size of zero.
      if (Count > 0) std::memcpy(Content.data() + Offset, Buffer, static_cast<size_t>(Count));
    };
    Server.OnFindFirst = [this](TSFTPServer&, const std::string& Path, void*& Data, TSftpFileInfo& Info, int32_t& Code,
                                std::string& Comment) {
      const std::string Folder = Normalize(Path);
      if (Directories.count(Folder) == 0) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such folder");
      // The names are collected once, so files created later do not show up in a listing that is
      // already open. Files come first and folders after them, each group in key order.
      auto Listing = std::make_unique<TListing>();
      Listing->Folder = Folder;
      for (const auto& [Name, Content] : Files)
        if (ParentOf(Name) == Folder) Listing->Names.push_back(Name);
      // The root has to be left out because ParentOf("/") is "/" and it would list itself as its
      // own child.
      for (const auto& Name : Directories)
        if (Name != "/" && ParentOf(Name) == Folder) Listing->Names.push_back(Name);
      // The address must be read before the move on the next line leaves Listing null.
      Data = Listing.get();
      FListings[Data] = std::move(Listing);
      // For an empty folder this reports EOF, yet the listing stays registered and still needs its
      // close event.
      NextEntry(Data, Info, Code, Comment);
    };
    Server.OnFindNext = [this](TSFTPServer&, void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
      NextEntry(Data, Info, Code, Comment);
    };
    Server.OnFindClose = [this](TSFTPServer&, void* Data, int32_t& Code, std::string& Comment) {
      if (FListings.erase(Data) == 0) Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Not open");
    };
    Server.OnCreateDirectory = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes*, int32_t& Code,
                                      std::string& Comment) {
      const std::string Folder = Normalize(Path);
      // A file with this name blocks the folder as well, because Exists checks both maps.
      if (Exists(Folder)) return Fail(Code, Comment, SSH_FX_FILE_ALREADY_EXISTS, "Already exists");
      // Parents are not created on the way: "/x/y" fails while "/x" is missing.
      if (Directories.count(ParentOf(Folder)) == 0) return Fail(Code, Comment, SSH_FX_NO_SUCH_PATH, "No such path");
      Directories.insert(Folder);
    };
    Server.OnRemove = [this](TSFTPServer&, const std::string& Path, int32_t& Code, std::string& Comment) {
      const std::string Name = Normalize(Path);
      // Files are tried first, then empty folders. Handles to a removed file stay open, and their
      // next use reports "Gone".
      if (Files.erase(Name) > 0) return;
      if (Name != "/" && Directories.count(Name) > 0 && !HasChildren(Name)) {
        Directories.erase(Name);
        return;
      }
      // The root and a folder that still has children get the same answer as a missing name; the
      // listing test relies on this text for RMDIR.
      Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
    };
    Server.OnRenameFile = [this](TSFTPServer&, const std::string& OldPath, const std::string& NewPath, TSftpRenameFlags Flags,
                                 int32_t& Code, std::string& Comment) {
      // Stored before the checks, so the flags of a refused rename can be tested too.
      LastRenameFlags = Flags;
      const std::string From = Normalize(OldPath);
      const std::string To = Normalize(NewPath);
      // Renaming covers files; a folder as the source is reported as missing.
      if (Files.count(From) == 0) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      if (Exists(To) && !Flags.Contains(rfOverwrite)) return Fail(Code, Comment, SSH_FX_FILE_ALREADY_EXISTS, "Already exists");
      // Extracting the node moves the content to its new key without copying it. The old target
      // must be erased before the insert, which would otherwise leave the existing entry in place
      // and drop the renamed content. Because From is taken out first, renaming a file onto itself
      // with rfOverwrite keeps its content.
      auto Node = Files.extract(From);
      Node.key() = To;
      Files.erase(To);
      Files.insert(std::move(Node));
    };
    Server.OnRequestAbsolutePath = [this](TSFTPServer&, const std::string& Path, std::string& AbsolutePath,
                                          TSftpRealpathControl Control, const std::vector<std::string>* ComposePath,
                                          int32_t&, std::string&) {
      LastControl = Control;
      LastComposePathGiven = ComposePath != nullptr;
      LastComposePath = ComposePath ? *ComposePath : std::vector<std::string>();
      // The path is not checked for existence here, so a missing name resolves like an existing
      // one.
      AbsolutePath = Normalize(Path);
      // Elements are appended one by one: "/" with "a" and "b" gives "/a" and then "/a/b". The
      // case for the root avoids "//a".
      for (const auto& Element : LastComposePath) AbsolutePath = Normalize(AbsolutePath == "/" ? Element : AbsolutePath + "/" + Element);
    };
    Server.OnRequestAttributes = [this](TSFTPServer&, const std::string& Path, bool, TSftpFileAttributes& Attributes,
                                        int32_t& Code, std::string& Comment) { Stat(Normalize(Path), Attributes, Code, Comment); };
    Server.OnRequestAttributes2 = [this](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code,
                                         std::string& Comment) {
      const platform::ByteArray* File = OpenContent(Data);
      if (File == nullptr) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Gone");
      Describe(File->size(), false, Attributes);
    };
    Server.OnSetAttributes = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes& Attributes, int32_t& Code,
                                    std::string& Comment) {
      const auto File = Files.find(Normalize(Path));
      if (File == Files.end()) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      // Size is the one attribute applied; others are accepted without an error and dropped.
      if (Attributes.IsAttributeIncluded(saSize)) Resize(File->second, Attributes.Size());
    };
    Server.OnSetAttributes2 = [this](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code,
                                     std::string& Comment) {
      platform::ByteArray* File = OpenContent(Data);
      if (File == nullptr) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Gone");
      if (Attributes.IsAttributeIncluded(saSize)) Resize(*File, Attributes.Size());
    };
    Server.OnReadSymLink = [this](TSFTPServer&, const std::string& Path, TSftpFileInfo& Info, int32_t& Code,
                                  std::string& Comment) {
      const auto Link = Links.find(Normalize(Path));
      if (Link == Links.end()) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Not a link");
      Info.SetName(Link->second);
    };
    // The target is stored without a check that it exists, and an earlier link at the same path is
    // replaced.
    Server.OnCreateSymLink = [this](TSFTPServer&, const std::string& LinkPath, const std::string& TargetPath, int32_t&,
                                    std::string&) { Links[Normalize(LinkPath)] = TargetPath; };
    Server.OnCreateHardLink = [this](TSFTPServer&, const std::string& NewLinkPath, const std::string& ExistingPath,
                                     int32_t& Code, std::string& Comment) {
      const auto File = Files.find(Normalize(ExistingPath));
      if (File == Files.end()) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      // The new name gets its own copy of the bytes, so later writes through one name do not
      // appear under the other. Inserting into a std::map keeps the File iterator valid.
      Files[Normalize(NewLinkPath)] = File->second;
    };
    Server.OnBlock = [this](TSFTPServer&, void*, int64_t, int64_t, TSftpFileOpenAccess Mask, int32_t&, std::string&) {
      LastAccess = Mask;
      ++Blocks;
    };
    Server.OnUnblock = [this](TSFTPServer&, void*, int64_t, int64_t, int32_t&, std::string&) { --Blocks; };
    Server.OnTextSeek = [this](TSFTPServer&, void*, int64_t Line, int32_t&, std::string&) { LastOffset = Line; };
    Server.OnSendVendorID = [](TSFTPServer&, TSftpVendorIDExtension& VendorID, bool& Send) {
      VendorID.SetVendorName("Test Vendor");
      VendorID.SetProductName("Test Product");
      VendorID.SetProductVersion("2.5");
      VendorID.SetBuildNumber(77);
      Send = true;
    };
    // A hash by path requires the file to exist; the variant by handle below answers without
    // looking at its handle.
    Server.OnRequestFileHash = [this](TSFTPServer&, TSftpCheckFileExtension& Request, TSftpCheckFileReply& Reply,
                                      int32_t& Code, std::string& Comment) {
      if (Files.count(Normalize(Request.Name())) == 0) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      FakeHash(Request, Reply);
    };
    Server.OnRequestFileHashByHandle = [](TSFTPServer&, void*, TSftpCheckFileExtension& Request, TSftpCheckFileReply& Reply,
                                          int32_t&, std::string&) { FakeHash(Request, Reply); };
    // The four byte counts differ from each other, so a reply with two fields swapped can be told
    // apart.
    Server.OnRequestAvailableSpace = [](TSFTPServer&, const std::string&, TSftpSpaceAvailableReply& Reply, int32_t&,
                                        std::string&) {
      Reply.SetBytesOnDevice(1000);
      Reply.SetUnusedBytesOnDevice(600);
      Reply.SetBytesAvailableToUser(500);
      Reply.SetUnusedBytesAvailableToUser(400);
      Reply.SetBytesPerAllocationUnit(4096);
    };
    Server.OnRequestHomeDirectory = [](TSFTPServer&, const std::string& User, std::string& Home, int32_t&, std::string&) {
      Home = "/home/" + User;
    };
    Server.OnCopyRemoteFile = [this](TSFTPServer&, const std::string& Source, const std::string& Destination, bool Overwrite,
                                     int32_t& Code, std::string& Comment) {
      const auto File = Files.find(Normalize(Source));
      if (File == Files.end()) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      // A copy of a file onto itself also needs Overwrite, since the destination then exists.
      if (Exists(Normalize(Destination)) && !Overwrite) return Fail(Code, Comment, SSH_FX_FILE_ALREADY_EXISTS, "Already exists");
      Files[Normalize(Destination)] = File->second;
    };
    Server.OnCopyRemoteData = [this](TSFTPServer&, void* From, int64_t FromOffset, void* To, int64_t ToOffset, int64_t Length,
                                     int32_t& Code, std::string& Comment) {
      const platform::ByteArray* Source = OpenContent(From);
      platform::ByteArray* Target = OpenContent(To);
      if (Source == nullptr || Target == nullptr) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "Gone");
      // ToOffset is compared with the limit before it is subtracted, so the arithmetic cannot
      // overflow. A FromOffset equal to the source size passes and copies nothing.
      if (FromOffset < 0 || Length < 0 || ToOffset < 0 || ToOffset > MaxFileSize || Length > MaxFileSize - ToOffset ||
          FromOffset > static_cast<int64_t>(Source->size()))
        return Fail(Code, Comment, SSH_FX_FAILURE, "Out of range");
      // The piece is clipped to what the source holds: 30 bytes, FromOffset 10 and Length 100 give
      // 20 bytes. It is a separate copy because both handles may refer to the same file, where the
      // resize below could invalidate the source iterators and the ranges could overlap.
      const platform::ByteArray Piece(Source->begin() + FromOffset,
                                      Source->begin() + FromOffset + std::min<int64_t>(Length, static_cast<int64_t>(Source->size()) - FromOffset));
      if (Target->size() < static_cast<size_t>(ToOffset) + Piece.size()) Target->resize(static_cast<size_t>(ToOffset) + Piece.size());
      std::copy(Piece.begin(), Piece.end(), Target->begin() + ToOffset);
      LastCopy = "data";
    };
    Server.OnRequestTempFolder = [](TSFTPServer&, std::string& Path, int32_t&, std::string&) { Path = "/tmp"; };
    // Repeated calls return the same folder, and inserting it again changes nothing.
    Server.OnMakeTempFolder = [this](TSFTPServer&, std::string& Path, int32_t&, std::string&) {
      Path = "/tmp/new";
      Directories.insert(Path);
    };
    Server.OnExtendedRequest = [](TSFTPServer&, const std::string& Request, const void* Buffer, int32_t Size,
                                  platform::TStream& Response, int32_t& Code, std::string& Comment) {
      if (Request != "echo@test") return;  // left as the engine set it: unsupported
      Response.WriteBuffer(Buffer, Size);
      // Success has to be set explicitly here, since Code arrives as unsupported.
      Code = SSH_FX_OK;
      Comment.clear();
    };
  }

private:
  // Because just the path is kept, a file removed and created again under the same name is
  // reachable through the old handle.
  struct TOpenFile {
    std::string Path;
  };
  struct TListing {
    std::string Folder;
    // Full paths, so NextEntry can look them up; BaseName shortens them for the reply.
    std::vector<std::string> Names;
    size_t Next = 0;
  };

  // Returns void so that an event can refuse and leave in one statement, return Fail(...).
  static void Fail(int32_t& Code, std::string& Comment, int32_t Value, const char* Text) {
    Code = Value;
    Comment = Text;
  }

  // "/a/b" gives "/a", while "/a" and "/" both give "/". It expects a normalized path.
  static std::string ParentOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == 0 || Slash == std::string::npos ? "/" : Path.substr(0, Slash);
  }

  // "/d/f1000" gives "f1000". Without a slash, npos + 1 wraps to 0 and the whole string is
  // returned.
  static std::string BaseName(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

  static void Describe(uint64_t Size, bool Folder, TSftpFileAttributes& Attributes) {
    Attributes.SetIncludedAttributes({saSize, saPermissions, saUID, saGID, saATime, saMTime, saOwner, saGroup});
    Attributes.SetSize(static_cast<int64_t>(Size));
    // These modes match the "drwxr-xr-x" and "-rw-r--r--" texts in NextEntry; change them
    // together.
    Attributes.SetPermissions(Folder ? 0755 : 0644);
    Attributes.SetDirectory(Folder);
    Attributes.SetOwner("user");
    Attributes.SetGroup("group");
    Attributes.SetMTimeInt64(1700000000);
    Attributes.SetATimeInt64(1700000000);
  }

  // The request is not read: the reply is two blocks of 16 bytes, the length of an MD5 digest,
  // whatever the content is.
  static void FakeHash(const TSftpCheckFileExtension&, TSftpCheckFileReply& Reply) {
    Reply.SetHashAlgorithm(crypto::ALG_HASH_MD5);
    Reply.Hashes().assign(2, platform::ByteArray(16, 0xAB));
  }

  bool Exists(const std::string& Path) const { return Files.count(Path) > 0 || Directories.count(Path) > 0; }

  // Compares whole parent paths and not prefixes, so "/d2/x" does not count as a child of "/d".
  bool HasChildren(const std::string& Folder) const {
    for (const auto& [Name, Content] : Files)
      if (ParentOf(Name) == Folder) return true;
    for (const auto& Name : Directories)
      if (Name != "/" && ParentOf(Name) == Folder) return true;
    return false;
  }

  // A folder is described with size 0, and a path found in neither map fails.
  void Stat(const std::string& Path, TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment) const {
    if (const auto File = Files.find(Path); File != Files.end()) return Describe(File->second.size(), false, Attributes);
    if (Directories.count(Path) > 0) return Describe(0, true, Attributes);
    Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
  }

  void OpenFile(const std::string& Path, TSftpFileOpenModes Modes, void*& Data, int32_t& Code, std::string& Comment) {
    if (Directories.count(Path) > 0) return Fail(Code, Comment, SSH_FX_FAILURE, "Is a folder");
    const bool Exists = Files.count(Path) > 0;
    // fmExcl has an effect only together with fmCreate; by itself it does not refuse an existing
    // file.
    if (Exists && Modes.Contains(fmCreate) && Modes.Contains(fmExcl))
      return Fail(Code, Comment, SSH_FX_FILE_ALREADY_EXISTS, "Already exists");
    if (!Exists) {
      if (!Modes.Contains(fmCreate) && !Modes.Contains(fmOpenOrCreate)) return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file");
      if (Directories.count(ParentOf(Path)) == 0) return Fail(Code, Comment, SSH_FX_NO_SUCH_PATH, "No such path");
    }
    // Creates the empty entry for a new file, so it must come after the refusals above: a failed
    // open leaves no file behind.
    platform::ByteArray& Content = Files[Path];
    if (Modes.Contains(fmTruncate)) Content.clear();
    auto File = std::make_unique<TOpenFile>();
    File->Path = Path;
    Data = File.get();
    FOpenFiles[Data] = std::move(File);
  }

  // An open file's content, or null when the file went away while open.
  platform::ByteArray* OpenContent(void* Data) {
    // Data must belong to an open file, as at throws std::out_of_range for other values. The
    // pointer returned stays valid until the file's map entry is erased.
    const auto Found = Files.find(FOpenFiles.at(Data)->Path);
    return Found == Files.end() ? nullptr : &Found->second;
  }

  static void Resize(platform::ByteArray& Content, int64_t Size) {
    // Sizes out of range are adjusted silently, unlike in OnWriteFile: -5 becomes 0 and anything
    // above 16777216 becomes 16777216.
    Content.resize(static_cast<size_t>(std::clamp<int64_t>(Size, 0, MaxFileSize)));
  }

  void NextEntry(void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
    TListing& Listing = *FListings.at(Data);
    // Next does not move at the end, so further calls keep reporting EOF.
    if (Listing.Next >= Listing.Names.size()) return Fail(Code, Comment, SSH_FX_EOF, "No more files");
    const std::string& Path = Listing.Names[Listing.Next++];
    const bool Folder = Directories.count(Path) > 0;
    Info.SetName(BaseName(Path));
    // The long name carries a fixed size of 0; the real size is in the attributes set below.
    Info.SetLongName((Folder ? "drwxr-xr-x 1 user group 0 " : "-rw-r--r-- 1 user group 0 ") + BaseName(Path));
    Describe(Folder ? 0 : Files.at(Path).size(), Folder, Info.Attributes());
  }

  // Open files and listings are owned here; their address is the handle's Data.
  std::map<void*, std::unique_ptr<TOpenFile>> FOpenFiles;
  std::map<void*, std::unique_ptr<TListing>> FListings;
};

}  // namespace corvane::sftp::test
