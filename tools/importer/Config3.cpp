/*
 * Keeps the old server's settings in memory and moves whole configuration files between disk and
 * UTF-8 text. One property table names each stored setting with its accessors and default, for the
 * XML reader and writer. Loading runs from raw bytes through DecodeTextFile to SetFromXML; saving
 * runs from AsXML through DocumentToAnsi to SaveStringToFile, which swaps in a finished file. A
 * missing file is an ordinary result, while other open or read failures raise an exception.
 */
#include "tools/importer/Config3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Charset.h"
#include "tools/importer/ObjectXML.h"

namespace corvane::importer {

namespace {

constexpr std::string_view LogDetailIdentifiers[] = {"ldStandard", "ldVerbose", "ldDebug"};

std::string SystemMessage(int Error) { return std::strerror(Error); }

// Closes a descriptor when it goes.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int Handle) : FHandle(Handle) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Handle() const noexcept { return FHandle; }
  // False (errno set) when closing reports a failure.
  bool Close() noexcept {
    // FHandle becomes -1 before the close, so the destructor's later Close does nothing; closing
    // the same number twice could hit a descriptor opened meanwhile by another thread.
    const int Handle = std::exchange(FHandle, -1);
    return Handle < 0 || ::close(Handle) == 0;
  }

private:
  int FHandle;
};

std::optional<std::string> ReadFileIfExists(const std::string& FileName) {
  TFileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (File.Handle() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw platform::EFOpenError(
        platform::FormatText("Cannot open file \"%s\". %s", FileName.c_str(), SystemMessage(errno).c_str()));
  }
  std::string Content;
  char Buffer[65536];
  while (true) {
    const ssize_t Count = ::read(File.Handle(), Buffer, sizeof(Buffer));
    // An interrupted read is tried again. Short counts are fine, since only a count of 0 ends the
    // loop.
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      throw platform::EReadError(
          platform::FormatText("Cannot read file \"%s\". %s", FileName.c_str(), SystemMessage(errno).c_str()));
    }
    if (Count == 0) return Content;
    Content.append(Buffer, static_cast<size_t>(Count));
  }
}

}  // namespace

TSSHDConfig::TSSHDConfig() { ApplyDefaults(*this); }

std::span<const TPropertyInfo> TSSHDConfig::PublishedProperties() const {
  using C = TSSHDConfig;
  // Static, since the returned span points into it after the call. ServerKey has no row and so
  // stays out of the document.
  static const TPropertyInfo Table[] = {
      Property<&C::BindIP, &C::SetBindIP>("BindIP", "0.0.0.0"),
      Property<&C::Port, &C::SetPort>("Port", 22),
      Property<&C::Timeout, &C::SetTimeout>("Timeout", 120),
      Property<&C::OverrideTimeout, &C::SetOverrideTimeout>("OverrideTimeout", false),
      Property<&C::Banner, &C::SetBanner>("Banner", "Corvane SSH/SFTP Server"),
      Property<&C::LogPath, &C::SetLogPath>("LogPath", "c:\\SFTPLogs\\"),
      Property<&C::ServerKeyFile, &C::SetServerKeyFile>("ServerKeyFile", ""),
      Property<&C::LogDetail, &C::SetLogDetail>("LogDetail", ldStandard, LogDetailIdentifiers),
      Property<&C::MaxConn, &C::SetMaxConn>("MaxConn", 1),
      Property<&C::MaxSubConn, &C::SetMaxSubConn>("MaxSubConn", 3),
      Property<&C::AllowedIPs, &C::SetAllowedIPs>("AllowedIPs", ""),
      Property<&C::ConnDelay, &C::SetConnDelay>("ConnDelay", DefaultConnDelay),
      Property<&C::MaxTries, &C::SetMaxTries>("MaxTries", DefaultMaxTries),
      Property<&C::TarpitDelay, &C::SetTarpitDelay>("TarpitDelay", DefaultTarpitDelay),
      Property<&C::AllowedFwd, &C::SetAllowedFwd>("AllowedFwd", ""),
      Property<&C::ConfigFileGeneration, &C::SetConfigFileGeneration>("ConfigFileGeneration", 0),
      Property<&C::AdminIP, &C::SetAdminIP>("AdminIP", ""),
      Property<&C::AdminPort, &C::SetAdminPort>("AdminPort", 44380),
      Property<&C::AdminPassHash, &C::SetAdminPassHash>("AdminPassHash", ""),
      Property<&C::ZCompress, &C::SetZCompress>("ZCompress", false),
      Property<&C::SFTPVerList, &C::SetSFTPVerList>("SFTPVerList", "0,1,2,3,4,5,6"),
      Property<&C::AuthList, &C::SetAuthList>("AuthList", "0,1,2"),
      Property<&C::MacList, &C::SetMacList>("MacList", "0,1,2,3,5,6,7,8,9,10,11,12,13"),
      Property<&C::CryptoList, &C::SetCryptoList>(
          "CryptoList", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30"),
      Property<&C::ForceUTF8, &C::SetForceUTF8>("ForceUTF8", true),
      Property<&C::SMTPHost, &C::SetSMTPHost>("SMTPHost", ""),
      Property<&C::SMTPPort, &C::SetSMTPPort>("SMTPPort", 25),
      Property<&C::SMTPSender, &C::SetSMTPSender>("SMTPSender", ""),
      Property<&C::SMTPUser, &C::SetSMTPUser>("SMTPUser", ""),
      Property<&C::SMTPPass, &C::SetSMTPPass>("SMTPPass", ""),
      ObjectProperty<&C::EventHandlers>("EventHandlers"),
  };
  return Table;
}

void TSSHDConfig::SetPort(int32_t Value) {
  // A refused value leaves the old one: with port 22 set, 0 or 70000 changes nothing. SetConnDelay
  // differs and falls back to its default.
  if (Value >= 1 && Value <= 65535) Write(FPort, Value);
}

void TSSHDConfig::SetConnDelay(float Value) {
  // 0 and 120 are kept, 120.5 becomes 0.2. A NaN fails both comparisons and so becomes the default
  // too.
  Write(FConnDelay, Value >= 0 && Value <= 120 ? Value : DefaultConnDelay);
}

std::string TSSHDConfig::AsXML() { return WriteObjectDocument("SSHDConfig", *this); }

bool TSSHDConfig::SetFromXML(std::string_view Text) {
  {
    // Held for the clearing alone: the property setters lock FLock themselves, and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard Guard(FLock);
    FEventHandlers.ClearAll();
  }
  ReadObjectDocument(Text, *this);
  return true;
}

bool TSSHDConfig::LoadFromFile(const std::string& FileName) {
  const std::optional<std::string> Text = LoadDocumentFile(FileName);
  return Text && SetFromXML(*Text);
}

void TSSHDConfig::SaveToFile(const std::string& FileName) { SaveDocumentFile(AsXML(), FileName); }

void SaveStringToFile(std::string_view Data, const std::string& FileName) {
  // One writer at a time in the whole process.
  static std::mutex WriteLock;
  std::lock_guard Guard(WriteLock);

  // Always throws, so the code after a Fail never runs. Callers read errno in the argument, before
  // the cleanup on the way out can change it.
  const auto Fail = [&](const std::string& Reason) {
    throw EFCreateError(platform::FormatText("Cannot create file \"%s\". %s", FileName.c_str(), Reason.c_str()));
  };
  // The new file lies in the target's folder because rename works only within one file system.
  // mkostemp writes the real name over the X's.
  std::string TempName = FileName + ".XXXXXX";
  TFileDescriptor File(::mkostemp(TempName.data(), O_CLOEXEC));
  if (File.Handle() < 0) Fail(SystemMessage(errno));
  // Removes the new file unless it took the old one's place.
  struct TRemoveUnlessRenamed {
    const std::string& Name;
    bool Renamed = false;
    ~TRemoveUnlessRenamed() {
      if (!Renamed) ::unlink(Name.c_str());
    }
  } Cleanup{TempName};

  // A file that exists keeps its permissions; a new one is readable by its owner only, since
  // these files hold password hashes and the mail password.
  struct stat Old {};
  // Masking with 07777 drops the file type bits: 0100640 becomes 0640. This precedes the first
  // write, so the content never lies under other permissions.
  if (::stat(FileName.c_str(), &Old) == 0 && ::fchmod(File.Handle(), Old.st_mode & 07777) != 0) {
    Fail(SystemMessage(errno));
  }
  // A write may take part of the data: if 60 of 100 bytes go, the next call starts at byte 60 with
  // 40 left. Empty Data skips the loop and gives an empty file.
  for (size_t Written = 0; Written < Data.size();) {
    const ssize_t Count = ::write(File.Handle(), Data.data() + Written, Data.size() - Written);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) Fail(SystemMessage(errno));
    Written += static_cast<size_t>(Count);
  }
  // Flushed and closed before the rename, so that write errors reported late still leave the old
  // file in place.
  if (::fsync(File.Handle()) != 0 || !File.Close()) Fail(SystemMessage(errno));
  if (::rename(TempName.c_str(), FileName.c_str()) != 0) Fail(SystemMessage(errno));
  Cleanup.Renamed = true;
}

std::string LoadStringFromFile(const std::string& FileName) { return ReadFileIfExists(FileName).value_or(""); }

std::string DecodeTextFile(std::string_view Bytes) {
  const auto StartsWith = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
  if (StartsWith("\xEF\xBB\xBF")) return std::string(Bytes.substr(3));
  const bool Little = StartsWith("\xFF\xFE");
  if (Little || StartsWith("\xFE\xFF")) {
    std::u16string Wide;
    Wide.reserve(Bytes.size() / 2);
    // Starts behind the two-byte mark and drops an odd last byte. The bytes 41 00 after FF FE, or
    // 00 41 after FE FF, both give 0x0041, 'A'. The casts to uint8_t keep bytes from 0x80 up from
    // turning negative.
    for (size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      const auto First = static_cast<uint8_t>(Bytes[I]);
      const auto Second = static_cast<uint8_t>(Bytes[I + 1]);
      Wide.push_back(static_cast<char16_t>(Little ? First | (Second << 8) : (First << 8) | Second));
    }
    return platform::UTF16ToUTF8(Wide);
  }
  return platform::AnsiToUTF8(Bytes);
}

std::string DocumentToAnsi(std::string_view Text) {
  // The number is decimal: U+4E2D, where the code page lacks it, becomes &#20013;.
  return platform::UTF8ToAnsi(Text, [](char32_t CodePoint) { return "&#" + std::to_string(CodePoint) + ";"; });
}

std::optional<std::string> LoadDocumentFile(const std::string& FileName) {
  std::optional<std::string> Content = ReadFileIfExists(FileName);
  if (Content) *Content = DecodeTextFile(*Content);
  return Content;
}

void SaveDocumentFile(std::string_view Text, const std::string& FileName) {
  SaveStringToFile(DocumentToAnsi(Text), FileName);
}

}  // namespace corvane::importer
