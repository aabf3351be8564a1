// The session's SFTP handlers driven through the engine over a real temporary folder: every
// right granted and refused, escape attempts, transfers, handle-bound state, attributes and
// the extensions.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crypto/framework/facades/HashFunction.h"
#include "platform/Descriptor.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "server/SFTPSessionHandlers.h"
#include "tests/server/SftpSessionTestSupport.h"
#include "tests/sftp/SftpTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace corvane::server::test {
namespace {

using namespace sftp;
using sftp::test::HandleOf;
using sftp::test::NamesOf;
using sftp::test::Status;
using sftp::test::StatusOf;
using sftp::test::TEngineHarness;
using sftp::test::TPacketBuilder;
using sftp::test::TReply;
using platform::ByteArray;
using R = core::TPermissions;

// Version 3 open flags.
constexpr uint32_t Read = 0x01, Write = 0x02, Append = 0x04, Creat = 0x08, Trunc = 0x10, Excl = 0x20;

// Indexed by R::TRight, as in Denied[Case.Right], so the order of the texts must follow the values
// of that enumeration. A right inserted in the middle would make the tests expect the wrong
// message.
constexpr const char* Denied[] = {
    "User is not allowed to download files here. Permission denied.",
    "User is not allowed to upload files here. Permission denied.",
    "User is not allowed to delete files here. Permission denied.",
    "User is not allowed to modify files here. Permission denied.",
    "User is not allowed to rename files here. Permission denied.",
    "User is not allowed to list contents of directories here. Permission denied.",
    "User is not allowed to create directories here. Permission denied.",
    "User is not allowed to delete directories here. Permission denied.",
    "User is not allowed to rename directories here. Permission denied.",
};

// Gives the tests one helper per kind of SFTP request. A helper builds a packet with a fresh Id,
// passes it through Engine to the attached Handlers, and returns the raw reply or its status as a
// pair of code and text. The handlers work on the real folders of the account, so a test can
// compare the answer with what is on disk, in Log and in Scripts. SetUp attaches the handlers, but
// a test must still call Start before its first request.
class SftpHandlersTest : public TAccountTest {
protected:
  void SetUp() override {
    Context.ThreadID = 7;
    Context.LogUsername = "bob";
    Context.SoftwareName = "CorvaneSSH";
    Context.OpenChannels = &OpenChannels;
    // Stands in for the script runner: it records the event with its parameter, in the order of
    // the calls, and lets a test interfere with the operation that follows.
    Context.RunScripts = [this](const std::string& ForUser, core::TEventHandlerType Event, const std::string& Param) {
      EXPECT_EQ(ForUser, UserID);
      Scripts.emplace_back(Event, Param);
      // The refusal travels through a flag on the session and not through a return value, so the
      // handler has to look at the session after the scripts ran.
      if (Veto == Event) Session.SetAllowNextOperation(false);
      if (Event == core::htBeforeSendSoftwareID) Session.SetSID_Version("7.1");
    };
    SetAccount(R(AllRights(true)), AllRights(true));
    Handlers.Attach(Engine.Server);
  }

  // Negotiates the protocol version and keeps it, because List needs it to decode the names in a
  // reply. The parameter hides the member, hence this->. A test may call it again to go on with
  // another version.
  void Start(uint32_t Version = 3) {
    Engine.Init(Version);
    this->Version = static_cast<int32_t>(Version);
  }

  TReply Open(const std::string& Path, uint32_t Flags) {
    return Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, ++Id).String(Path).UInt32(Flags).UInt32(0));
  }
  // A handle that was granted is closed at once, so that no open writer blocks the next case. The
  // text "opened" tells this result from a status the server sent. The close runs its own log
  // lines and scripts, which a test that inspects them has to allow for.
  std::pair<uint32_t, std::string> OpenStatus(const std::string& Path, uint32_t Flags) {
    const TReply Reply = Open(Path, Flags);
    if (Reply.Type == SSH_FXP_HANDLE) {
      Close(HandleOf(Reply));
      return {0, "opened"};
    }
    return StatusOf(Reply);
  }
  std::pair<uint32_t, std::string> Close(const ByteArray& Handle) {
    return StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_CLOSE, ++Id).String(Handle)));
  }
  TReply ReadAt(const ByteArray& Handle, uint64_t Offset, uint32_t Count) {
    return Engine.Exchange(TPacketBuilder(SSH_FXP_READ, ++Id).String(Handle).UInt64(Offset).UInt32(Count));
  }
  std::pair<uint32_t, std::string> WriteAt(const ByteArray& Handle, uint64_t Offset, const std::string& Data) {
    return StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_WRITE, ++Id).String(Handle).UInt64(Offset).String(Data)));
  }
  std::pair<uint32_t, std::string> PathRequest(uint8_t Type, const std::string& Path) {
    TPacketBuilder Packet(Type, ++Id);
    Packet.String(Path);
    // A version 3 MKDIR request carries attributes after the path; a flags word of 0 says that
    // none follow. Without it the packet would be cut short.
    if (Type == SSH_FXP_MKDIR) Packet.UInt32(0);
    return StatusOf(Engine.Exchange(Packet));
  }
  std::pair<uint32_t, std::string> Rename(const std::string& From, const std::string& To) {
    return StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_RENAME, ++Id).String(From).String(To)));
  }
  TReply Stat(const std::string& Path) { return Engine.Exchange(TPacketBuilder(SSH_FXP_STAT, ++Id).String(Path)); }
  // Every name of a listing, or the status that refused it.
  std::vector<std::string> List(const std::string& Path, std::pair<uint32_t, std::string>* Refusal = nullptr) {
    const TReply Opened = Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, ++Id).String(Path));
    std::vector<std::string> Names;
    // Refusal is written on this path alone. A caller that wants to recognise success has to set
    // it to a known value beforehand.
    if (Opened.Type != SSH_FXP_HANDLE) {
      if (Refusal != nullptr) *Refusal = StatusOf(Opened);
      return Names;
    }
    const ByteArray Handle = HandleOf(Opened);
    for (;;) {
      const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_READDIR, ++Id).String(Handle));
      // The listing may come in several replies, so the loop reads on until something other than
      // names arrives, and that must be the end-of-file status.
      if (Reply.Type != SSH_FXP_NAME) {
        EXPECT_EQ(StatusOf(Reply).first, static_cast<uint32_t>(SSH_FX_EOF));
        break;
      }
      for (const std::string& Name : NamesOf(Reply, Version).Names) Names.push_back(Name);
    }
    EXPECT_EQ(Close(Handle), Status(0, ""));
    // The order in which a directory yields its entries is not fixed, so the names are sorted to
    // compare them with a literal list. Tests built on List therefore check which names appear,
    // not their sequence.
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  TReply Extended(const std::string& Name, const ByteArray& Data) {
    return Engine.Exchange(TPacketBuilder(SSH_FXP_EXTENDED, ++Id).String(Name).Raw(Data));
  }
  std::vector<core::TEventHandlerType> ScriptEvents() const {
    std::vector<core::TEventHandlerType> Events;
    for (const auto& [Event, Param] : Scripts) Events.push_back(Event);
    return Events;
  }

  core::TCapturedLog Log;
  // These counters and OpenChannels stand before Context and Handlers because members are built in
  // the order of declaration and Context is built from the counters.
  std::atomic<int64_t> Up{0};
  std::atomic<int64_t> Down{0};
  std::atomic<int32_t> OpenChannels{0};
  TSftpSessionContext Context{Database, Session, Up, Down};
  TSftpSessionHandlers Handlers{Context};
  // Declared after the handlers: the engine closes its handles through them when it goes.
  TEngineHarness Engine;
  std::vector<std::pair<core::TEventHandlerType, std::string>> Scripts;
  // The event that RunScripts refuses. It stays in force for later requests until the test changes
  // it; empty lets all events pass.
  std::optional<core::TEventHandlerType> Veto;
  uint32_t Id = 0;
  int32_t Version = 3;
};

// Each case runs twice: first with its one right missing and the others granted, so that nothing
// else can explain the refusal, then with all rights. Prepare runs before both passes, since the
// second one needs the same starting state on disk.
TEST_F(SftpHandlersTest, EveryRightIsEnforcedWhereThePathLeads) {
  Start();
  struct TCase {
    const char* What;
    R::TRight Right;
    std::function<void()> Prepare;
    std::function<std::pair<uint32_t, std::string>()> Run;
    std::function<bool()> Done;
  };
  const fs::path F = Home() / "f.txt";
  const auto File = [&] { WriteFile(F, "old"); };
  // The rename case needs /e to be free, because a rename does not replace an existing target, and
  // both folder cases need /d to exist.
  const auto Folder = [&] { fs::remove_all(Home() / "e"); fs::create_directories(Home() / "d"); };
  // The flags Write | Creat | Trunc appear twice on purpose: for a file that does not exist they
  // need rPutFile, for one that does they need rModFile. The state on disk decides which right is
  // asked for, not the request alone.
  const TCase Cases[] = {
      {"download", R::rGetFile, File, [&] { return OpenStatus("/f.txt", Read); }, [] { return true; }},
      {"upload a new file", R::rPutFile, [&] { fs::remove(Home() / "n.txt"); },
       [&] { return OpenStatus("/n.txt", Write | Creat | Trunc); }, [&] { return fs::exists(Home() / "n.txt"); }},
      {"overwrite", R::rModFile, File, [&] { return OpenStatus("/f.txt", Write | Creat | Trunc); },
       [&] { return ReadFile(F).empty(); }},
      {"write into an existing file", R::rModFile, File, [&] { return OpenStatus("/f.txt", Write); }, [] { return true; }},
      {"append", R::rModFile, File, [&] { return OpenStatus("/f.txt", Write | Append); }, [] { return true; }},
      {"delete a file", R::rDelFile, File, [&] { return PathRequest(SSH_FXP_REMOVE, "/f.txt"); }, [&] { return !fs::exists(F); }},
      {"rename a file", R::rRenFile, [&] { File(); fs::remove(Home() / "g.txt"); }, [&] { return Rename("/f.txt", "/g.txt"); },
       [&] { return fs::exists(Home() / "g.txt"); }},
      {"list", R::rListDir, [] {}, [&] {
         // Starts as success, because List leaves it untouched when the folder opens.
         std::pair<uint32_t, std::string> Refusal{0, ""};
         List("/", &Refusal);
         return Refusal;
       }, [] { return true; }},
      {"make a folder", R::rMakeDir, [&] { fs::remove_all(Home() / "d"); }, [&] { return PathRequest(SSH_FXP_MKDIR, "/d"); },
       [&] { return fs::is_directory(Home() / "d"); }},
      {"delete a folder", R::rDelDir, Folder, [&] { return PathRequest(SSH_FXP_RMDIR, "/d"); },
       [&] { return !fs::exists(Home() / "d"); }},
      {"rename a folder", R::rRenDir, Folder, [&] { return Rename("/d", "/e"); }, [&] { return fs::is_directory(Home() / "e"); }},
  };
  for (const TCase& Case : Cases) {
    // Refused at home, with every other right there.
    SetAccount(AllRightsBut(Case.Right), AllRights(true));
    Case.Prepare();
    EXPECT_EQ(Case.Run(), Status(SSH_FX_PERMISSION_DENIED, Denied[Case.Right])) << Case.What;
    // Granted.
    SetAccount(AllRights(true), AllRights(true));
    Case.Prepare();
    const auto Result = Case.Run();
    // The code is merely required not to be a refusal; Done then confirms the effect on disk where
    // there is one to see.
    EXPECT_NE(Result.first, static_cast<uint32_t>(SSH_FX_PERMISSION_DENIED)) << Case.What << ": " << Result.second;
    EXPECT_TRUE(Case.Done()) << Case.What;
  }
  // A script may refuse what the right allows.
  Veto = core::htBeforeGetFile;
  // The loop ended with all rights granted, so the refusal below can come from the veto alone. The
  // client gets the same text as for a missing right.
  WriteFile(F, "x");
  EXPECT_EQ(OpenStatus("/f.txt", Read), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rGetFile]));
  EXPECT_TRUE(Log.Holds("{367} bob not allowed to download file /f.txt (permission denied)"));
}

TEST_F(SftpHandlersTest, RightsComeFromThePlaceThePathNames) {
  Start();
  // The two places get opposite rights: the virtual folder allows making directories and nothing
  // else, the home folder allows everything but that.
  R DataRights = AllRights(false);
  DataRights.SetcanMakeDir(true);
  SetAccount(AllRightsBut(R::rMakeDir), DataRights);
  EXPECT_EQ(PathRequest(SSH_FXP_MKDIR, "/new"), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rMakeDir]));
  // Starts inside the virtual folder by its spelling but leads to /new in the home folder. The
  // rights must be looked up after the path is resolved; a lookup by prefix would grant this one.
  EXPECT_EQ(PathRequest(SSH_FXP_MKDIR, "/data/../new"), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rMakeDir]));
  EXPECT_EQ(PathRequest(SSH_FXP_MKDIR, "/data/new"), Status(0, ""));
  EXPECT_TRUE(fs::is_directory(Share() / "new"));
  // A rename needs the right of both places.
  WriteFile(Home() / "f.txt", "x");
  // Here the source's place has the rename right and the target's lacks it; the next attempt swaps
  // the two, and the third has it on both sides and moves the file.
  EXPECT_EQ(Rename("/f.txt", "/data/f.txt"), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rRenFile]));
  DataRights.SetcanRenFile(true);
  SetAccount(AllRightsBut(R::rRenFile), DataRights);
  EXPECT_EQ(Rename("/f.txt", "/data/f.txt"), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rRenFile]));
  SetAccount(AllRights(true), DataRights);
  EXPECT_EQ(Rename("/f.txt", "/data/f.txt"), Status(0, ""));
  EXPECT_EQ(ReadFile(Share() / "f.txt"), "x");
  // A rename never replaces.
  WriteFile(Home() / "g.txt", "g");
  WriteFile(Home() / "h.txt", "h");
  // The target exists, so the rename fails even though the right is there. The content check after
  // it shows that h.txt was not overwritten first.
  EXPECT_EQ(Rename("/g.txt", "/h.txt"), Status(SSH_FX_FAILURE, "Can't rename file or directory"));
  EXPECT_EQ(ReadFile(Home() / "h.txt"), "h");
}

TEST_F(SftpHandlersTest, VirtualFoldersCannotBeMadeDeletedOrRenamedHoweverNamed) {
  Start();
  // All six spellings lead to /data: relative, with a trailing or doubled slash, through a parent
  // step over a folder that need not exist, and with a backslash as separator. A check on the raw
  // text would miss five of them.
  for (const char* Path : {"/data", "data", "/data/", "//data", "/x/../data", "\\data"}) {
    EXPECT_EQ(PathRequest(SSH_FXP_MKDIR, Path),
              Status(SSH_FX_PERMISSION_DENIED,
                     "User is not allowed to create directories with the same name of an existing virtual dir. Permission denied."))
        << Path;
    EXPECT_EQ(PathRequest(SSH_FXP_RMDIR, Path),
              Status(SSH_FX_PERMISSION_DENIED, "User is not allowed to delete virtual directories. Permission denied."))
        << Path;
    EXPECT_EQ(Rename(Path, "/other"),
              Status(SSH_FX_PERMISSION_DENIED, "User is not allowed to rename virtual directories. Permission denied."))
        << Path;
  }
  EXPECT_TRUE(fs::is_directory(Share()));
  // A folder the administrator adds while the session runs is protected at once.
  fs::create_directories(Hidden() / "late");
  // The account changes between two requests of the same session, without a new Start, so the
  // handlers must consult the current folder list and not one taken when the session began.
  auto Folders = StandardFolders(AllRights(true));
  Folders.push_back({"late", (Hidden() / "late").string(), AllRights(true), true});
  SetAccount(Home().string(), AllRights(true), Folders);
  EXPECT_EQ(PathRequest(SSH_FXP_RMDIR, "/late").first, static_cast<uint32_t>(SSH_FX_PERMISSION_DENIED));
  EXPECT_EQ(Rename("/late", "/other").first, static_cast<uint32_t>(SSH_FX_PERMISSION_DENIED));
  EXPECT_TRUE(fs::is_directory(Hidden() / "late"));
  EXPECT_TRUE(Log.Holds("{371} bob tried to delete the virtual directory /late (permission denied)"));
  EXPECT_TRUE(Log.Holds("{373} bob tried to rename the virtual directory /late (permission denied)"));
  // Comes from the loop above; the log names the folder in its resolved form.
  EXPECT_TRUE(Log.Holds("{360} bob tried to create a directory with the same name of an existing virtual dir: /data"));
  // The home folder itself is no entry to delete.
  EXPECT_EQ(PathRequest(SSH_FXP_RMDIR, "/"), Status(SSH_FX_PERMISSION_DENIED, Denied[R::rDelDir]));
  EXPECT_TRUE(fs::is_directory(Home()));
}

TEST_F(SftpHandlersTest, NoRequestLeavesTheAllowedFolders) {
  Start();
  // One link leads to a folder outside and one to a file, since a folder is crossed in the middle
  // of a path while a file link is its last part.
  fs::create_symlink(Outside(), Home() / "link-out");
  fs::create_symlink(Outside() / "secret", Home() / "file-out");
  WriteFile(Home() / "f.txt", "mine");
  const auto CantOpen = Status(SSH_FX_FAILURE, "Can't open file");
  // The ways out tried here are parent steps from the root, the same with backslashes, a doubled
  // slash, a step hidden behind ".", both links, and parent steps that begin in a virtual folder.
  for (const char* Path : {"/../outside/secret", "..\\..\\outside\\secret", "//outside/secret", "/./../outside/secret",
                                  "/link-out/secret", "/file-out", "/data/../../outside/secret"}) {
    EXPECT_EQ(OpenStatus(Path, Read), CantOpen) << Path;
  }
  // Creating and truncating are tried apart from reading: a new file behind the folder link, and
  // the existing file behind the file link, which would lose its content if the link were
  // followed.
  EXPECT_EQ(OpenStatus("/link-out/new", Write | Creat | Trunc), CantOpen);
  EXPECT_EQ(OpenStatus("/file-out", Write | Creat | Trunc), CantOpen);
  EXPECT_EQ(StatusOf(Stat("/link-out")), Status(SSH_FX_NO_SUCH_FILE, "No such file or directory"));
  std::pair<uint32_t, std::string> Refusal;
  List("/link-out", &Refusal);
  EXPECT_EQ(Refusal, Status(SSH_FX_NO_SUCH_FILE, "Invalid directory path"));
  EXPECT_EQ(PathRequest(SSH_FXP_MKDIR, "/link-out/new"), Status(SSH_FX_FAILURE, "Can't create directory"));
  // "No such path" reaches a version 3 client as the code it knows, "no such file".
  EXPECT_EQ(PathRequest(SSH_FXP_REMOVE, "/link-out/secret"), Status(SSH_FX_NO_SUCH_FILE, "Invalid file or directory path"));
  EXPECT_EQ(Rename("/f.txt", "/link-out/f.txt"), Status(SSH_FX_FAILURE, "Can't rename file or directory"));
  EXPECT_EQ(Rename("/link-out/secret", "/stolen"), Status(SSH_FX_FAILURE, "Can't rename file or directory"));
  TSftpFileAttributes Times;
  Times.SetMTimeInt64(1000000);
  Times.SetATimeInt64(1000000);
  // Setting a time is not enough; the attribute must also be included in the mask to be sent.
  Times.Include(saMTime);
  Times.Include(saATime);
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_SETSTAT, ++Id).String("/file-out").Attributes(Times, 3))),
            Status(SSH_FX_NO_SUCH_FILE, "No such file or directory"));
  // Deleting the link deletes the link only.
  EXPECT_EQ(PathRequest(SSH_FXP_REMOVE, "/file-out"), Status(0, ""));
  std::vector<std::string> Outsiders;
  for (const auto& Entry : fs::directory_iterator(Outside())) Outsiders.push_back(Entry.path().filename().string());
  // The attempts above would have left "new" or "f.txt" here, or moved "secret" away to /stolen.
  // One unchanged entry rules out all of these at once.
  EXPECT_EQ(Outsiders, std::vector<std::string>{"secret"});
  EXPECT_EQ(ReadFile(Outside() / "secret"), "outside");
  EXPECT_EQ(ReadFile(Home() / "f.txt"), "mine");
}

TEST_F(SftpHandlersTest, ListingsShowHomeEntriesThenVisibleVirtualFolders) {
  Start();
  WriteFile(Home() / "a.txt", "a");
  fs::create_directories(Home() / "sub");
  // The root shows "." but no "..", as nothing lies above it for the client, while the home's
  // subfolder and the virtual folder show both. The virtual folder "data" appears among the
  // entries of the home folder.
  EXPECT_EQ(List("/"), (std::vector<std::string>{".", "a.txt", "data", "sub"}));
  EXPECT_EQ(List("/sub"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(List("/data"), (std::vector<std::string>{".", ".."}));
  // Two listings read side by side keep their own places.
  const ByteArray First = HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, ++Id).String("/")));
  const ByteArray Second = HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, ++Id).String("/sub")));
  std::vector<std::string> Names;
  // Reads the two handles in turn, twice each. The second round may already answer with end of
  // file, so replies without names are skipped. Four names from "/" and two from "/sub" make the
  // six expected; a shared position would lose or repeat some.
  for (const ByteArray& Handle : {First, Second, First, Second}) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_READDIR, ++Id).String(Handle));
    if (Reply.Type == SSH_FXP_NAME) {
      for (const std::string& Name : NamesOf(Reply, 3).Names) Names.push_back(Name);
    }
  }
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{".", ".", "..", "a.txt", "data", "sub"}));
  Close(First);
  Close(Second);
  EXPECT_EQ(List("/missing", nullptr), std::vector<std::string>{});
}

TEST_F(SftpHandlersTest, TransfersReadWriteAndCloseWithTheirOwnState) {
  Start();
  const std::string Content(100, 'x');
  WriteFile(Home() / "r.txt", Content);
  const ByteArray Reader = HandleOf(Open("/r.txt", Read));
  const ByteArray Writer = HandleOf(Open("/w.txt", Write | Creat | Trunc));
  // The body of a data reply is a 4-byte length and the data. From offset 90 of 100 bytes 10
  // remain, so a request for 32768 is answered with a short read and not with an error.
  EXPECT_EQ(ReadAt(Reader, 90, 32768).Body.size(), 4u + 10u);
  EXPECT_EQ(StatusOf(ReadAt(Reader, 100, 10)), Status(SSH_FX_EOF, "Reading beyond end of file"));
  EXPECT_EQ(WriteAt(Writer, 0, "hello"), Status(0, ""));
  EXPECT_EQ(WriteAt(Writer, 5, " world"), Status(0, ""));
  // A file being written can be read meanwhile; a second writer is refused.
  const ByteArray Peek = HandleOf(Open("/w.txt", Read));
  EXPECT_EQ(OpenStatus("/w.txt", Write), Status(SSH_FX_FAILURE, "Can't open file"));
  EXPECT_EQ(OpenStatus("/w.txt", Write | Creat | Trunc), Status(SSH_FX_FAILURE, "Can't open file"));
  // The second refused open asked for truncation. The content is still whole, so the file was not
  // emptied before the conflict with the first writer was noticed.
  EXPECT_EQ(ReadFile(Home() / "w.txt"), "hello world");

  platform::TDateTime Since = 0;
  double MBUp = 0, MBDown = 0;
  int64_t Sessions = 0;
  ASSERT_TRUE(Database.GetStats(Since, MBUp, MBDown, Sessions));
  const double UpBefore = MBUp;
  // The counters are set by hand to exact megabytes so that the amount passed on to the statistics
  // can be told from the few bytes really transferred.
  Up = 1048576;
  Down = 2 * 1048576;
  // Drops the events of the opens, leaving those that the closes cause.
  Scripts.clear();
  EXPECT_EQ(Close(Writer), Status(0, ""));
  EXPECT_TRUE(Log.Holds("{209} bob has uploaded file " + (Home() / "w.txt").string()));
  EXPECT_EQ(Up.load(), 0);
  EXPECT_EQ(Down.load(), 0);
  EXPECT_EQ(Close(Reader), Status(0, ""));
  EXPECT_TRUE(Log.Holds("{209} bob has downloaded file " + (Home() / "r.txt").string()));
  EXPECT_EQ(Close(Peek), Status(0, ""));
  // Peek was opened for reading but nothing was read through it, so its close is logged as plain
  // closing and not as a download, and it adds no event to the list below.
  EXPECT_TRUE(Log.Holds("{209} bob has closed file " + (Home() / "w.txt").string()));
  EXPECT_EQ(ScriptEvents(), (std::vector<core::TEventHandlerType>{core::htAfterFileUploaded, core::htAfterFileDownloaded}));

  // The statistics received the counters once.
  ASSERT_TRUE(Database.GetStats(Since, MBUp, MBDown, Sessions));
  // 1048576 bytes are 1 MB. Closing Writer stored them and set the counters to 0, so the two later
  // closes had nothing to add; storing them again would give more than 1.0.
  EXPECT_DOUBLE_EQ(MBUp - UpBefore, 1.0);

  // Exclusive creation of an existing file; no script runs.
  Scripts.clear();
  EXPECT_EQ(OpenStatus("/w.txt", Write | Creat | Excl), Status(SSH_FX_FAILURE, "Can't open file"));
  EXPECT_TRUE(Scripts.empty());
  // A folder is no file to open.
  fs::create_directories(Home() / "dir");
  EXPECT_EQ(OpenStatus("/dir", Read), Status(SSH_FX_FAILURE, "Can't open file"));
}

// A write that fails (here on a full disk) names its cause in the nearest code the client's
// version knows, and the close reports the upload as failed: no upload line, no after-upload
// scripts, and the close itself answers the failure.
TEST_F(SftpHandlersTest, AFailedWriteMakesAFailedUpload) {
  // The disk holds 65536 bytes. Two chunks of 30000 make 60000, and a third would need 90000, so a
  // write fails within the four rounds of the loop below.
  const corvane::test::TSmallFileSystem Disk(Home().string(), 64 << 10);
  if (!Disk.Mounted()) GTEST_SKIP() << "mounting a memory file system needs root";
  const std::string Chunk(30000, 'u');
  const std::string Cause = "File write error: No space left on device";
  for (const uint32_t Version : {3u, 6u}) {
    Start(Version);
    fs::remove(Home() / "big.bin");
    // Log lines of the previous round would otherwise satisfy or spoil the checks of this one.
    Log.Lines.clear();
    // From version 5 on an open names the access (write data) and the disposition (create or
    // truncate) apart.
    const ByteArray Handle =
        Version < 5 ? HandleOf(Open("/big.bin", Write | Creat | Trunc))
                    : HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, ++Id).String("/big.bin").UInt32(0x2).UInt32(1)
                                                   .Attributes(TSftpFileAttributes(), 6)));
    Scripts.clear();
    std::pair<uint32_t, std::string> Failed{0, ""};
    for (uint64_t Offset = 0; Offset < 4 * Chunk.size() && Failed.first == 0; Offset += Chunk.size())
      Failed = WriteAt(Handle, Offset, Chunk);
    // Version 6 has a code of its own for a full disk; version 3 does not know it and gets the
    // general failure. The text names the cause in both.
    const uint32_t Expected = Version == 6 ? SSH_FX_NO_SPACE_ON_FILESYSTEM : SSH_FX_FAILURE;
    EXPECT_EQ(Failed, Status(Expected, Cause)) << Version;
    EXPECT_EQ(Close(Handle), Status(Expected, Cause)) << Version;
    const std::string Real = (Home() / "big.bin").string();
    EXPECT_TRUE(Log.Holds("{375} bob failed to upload file " + Real + ": No space left on device")) << Version;
    EXPECT_FALSE(Log.Holds("{209}")) << Version;
    EXPECT_TRUE(Scripts.empty()) << Version;
  }
  // Once there is room again, an upload is whole.
  fs::remove(Home() / "big.bin");
  // Back to version 3, because the open below uses that version's flags.
  Start(3);
  const ByteArray Handle = HandleOf(Open("/small.bin", Write | Creat | Trunc));
  Scripts.clear();
  EXPECT_EQ(WriteAt(Handle, 0, Chunk), Status(0, ""));
  EXPECT_EQ(Close(Handle), Status(0, ""));
  EXPECT_TRUE(Log.Holds("{209} bob has uploaded file " + (Home() / "small.bin").string()));
  EXPECT_EQ(ScriptEvents(), (std::vector<core::TEventHandlerType>{core::htAfterFileUploaded}));
}

TEST_F(SftpHandlersTest, AFailedReplacementKeepsTheOldFile) {
  Start();
  WriteFile(Home() / "keep.txt", "precious");
  // Another writer holds the file: the replacement cannot open, and nothing is lost.
  const platform::TDescriptor Other(::open((Home() / "keep.txt").c_str(), O_RDWR | O_CLOEXEC));
  // flock locks belong to the open file description, so this descriptor conflicts with the one the
  // handler opens although both are in the same process. LOCK_NB makes the test fail instead of
  // hang if the lock is taken.
  ASSERT_EQ(::flock(Other.Get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(OpenStatus("/keep.txt", Write | Creat | Trunc), Status(SSH_FX_FAILURE, "Can't open file"));
  EXPECT_EQ(ReadFile(Home() / "keep.txt"), "precious");
}

TEST_F(SftpHandlersTest, OlderVersionsGetTheirCodes) {
  Start(2);
  WriteFile(Home() / "w.txt", "x");
  EXPECT_EQ(OpenStatus("/w.txt", Write | Creat | Excl), Status(SSH_FX_FAILURE, "Can't open file"));
  // In version 3 the same text comes with SSH_FX_NO_SUCH_FILE; for version 2 the code falls back
  // to the general failure and the text stays.
  EXPECT_EQ(PathRequest(SSH_FXP_REMOVE, "/none"), Status(SSH_FX_FAILURE, "Invalid file or directory path"));
  std::pair<uint32_t, std::string> Refusal;
  List("/none", &Refusal);
  EXPECT_EQ(Refusal, Status(SSH_FX_FAILURE, "Invalid directory path"));
}

TEST_F(SftpHandlersTest, AttributesAreReadAndTimesSetWithTheModifyRight) {
  Start();
  WriteFile(Home() / "f.txt", "12345");
  fs::create_directories(Home() / "d");
  // Folds kind and size into one number: -1 for a folder, otherwise the size in bytes.
  const auto SizeOf = [](const TReply& Reply) {
    EXPECT_EQ(Reply.Type, SSH_FXP_ATTRS);
    TSftpFileAttributes Attributes;
    TSSHReader Reader = Reply.Reader();
    Attributes.Decode(Reader, 3);
    return Attributes.Directory() ? -1 : Attributes.Size();
  };
  EXPECT_EQ(SizeOf(Stat("/f.txt")), 5);
  EXPECT_EQ(SizeOf(Stat("/")), -1);
  EXPECT_EQ(SizeOf(Stat("/data")), -1);
  EXPECT_EQ(StatusOf(Stat("/none")), Status(SSH_FX_NO_SUCH_FILE, "No such file or directory"));
  EXPECT_TRUE(Log.Holds("{376} bob no such file or directory: /none"));

  TSftpFileAttributes Times;
  Times.SetMTimeInt64(1000000000);
  Times.SetATimeInt64(1000000000);
  Times.Include(saMTime);
  Times.Include(saATime);
  const auto SetStat = [&](const std::string& Path) {
    return StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_SETSTAT, ++Id).String(Path).Attributes(Times, 3)));
  };
  EXPECT_EQ(SetStat("/f.txt"), Status(0, "Attributes set"));
  // From here on this variable hides the helper function Status, which is why later calls spell
  // out sftp::test::Status.
  struct stat Status {};
  ASSERT_EQ(::stat((Home() / "f.txt").c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mtime, 1000000000);
  // Times are set on files only: a folder gets the answer for a missing entry, although it exists
  // and all rights are granted.
  EXPECT_EQ(SetStat("/d"), sftp::test::Status(SSH_FX_NO_SUCH_FILE, "No such file or directory"));

  SetAccount(AllRightsBut(R::rModFile), AllRights(true));
  EXPECT_EQ(SetStat("/f.txt"), sftp::test::Status(SSH_FX_PERMISSION_DENIED, Denied[R::rModFile]));
  // Opening for reading does not need the modify right, but changing attributes through the
  // resulting handle does. Reading them through it still works.
  const ByteArray Handle = HandleOf(Open("/f.txt", Read));
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_FSETSTAT, ++Id).String(Handle).Attributes(Times, 3))),
            sftp::test::Status(SSH_FX_PERMISSION_DENIED, Denied[R::rModFile]));
  EXPECT_EQ(SizeOf(Engine.Exchange(TPacketBuilder(SSH_FXP_FSTAT, ++Id).String(Handle))), 5);
  Close(Handle);
}

TEST_F(SftpHandlersTest, RealPathIsTheNormalisedPath) {
  Start();
  // Parent steps at the root are dropped, "." vanishes and the backslash becomes a slash. Nothing
  // here creates /a/b/c, so the answer does not depend on the disk.
  const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_REALPATH, ++Id).String("../a/./b\\c"));
  EXPECT_EQ(NamesOf(Reply, 3).Names, std::vector<std::string>{"/a/b/c"});
}

// The fields must be written in this order, as the request has no names for them. A Length of 0
// means up to the end of the file.
ByteArray CheckFileByName(const std::string& Name, const std::string& Algorithms, uint64_t Start, uint64_t Length,
                          uint32_t BlockSize) {
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteString(Name);
  Writer.WriteString(Algorithms);
  Writer.WriteUInt64(Start);
  Writer.WriteUInt64(Length);
  Writer.WriteUInt32(BlockSize);
  return Data;
}

TEST_F(SftpHandlersTest, CheckFileHashesBlocksOfTheRangeWithTheDownloadRight) {
  Start(6);
  std::string Content(100000, '\0');
  // A changing byte pattern, so that hashing from an offset that is a few bytes off gives another
  // result, which a file of equal bytes would hide.
  for (size_t I = 0; I < Content.size(); ++I) Content[I] = static_cast<char>(I * 7);
  WriteFile(Home() / "big", Content);

  TSftpCheckFileReply Reply;
  Reply.SetReplyData(Extended("check-file-name", CheckFileByName("/big", "sha256,md5", 0, 0, 32768)).Body);
  ASSERT_TRUE(Reply.LoadFromBuffer());
  // Both offered algorithms are supported; the first in the client's list wins.
  EXPECT_EQ(Reply.HashAlgorithm(), crypto::ALG_HASH_SHA256);
  ASSERT_EQ(Reply.Hashes().size(), 4u);
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Content.data());
  // 100000 bytes in blocks of 32768 give three full ones and a last one of 1696 bytes, starting at
  // 98304.
  EXPECT_EQ(Reply.Hashes()[3], crypto::THashFunction::Hash(crypto::ALG_HASH_SHA256, Bytes + 98304, 100000 - 98304));
  // A range shorter than the file ends its last block at the range's end.
  Reply.SetReplyData(Extended("check-file-name", CheckFileByName("/big", "md5", 10, 50000, 32768)).Body);
  ASSERT_TRUE(Reply.LoadFromBuffer());
  ASSERT_EQ(Reply.Hashes().size(), 2u);
  // The range covers bytes 10 to 50009. Its second block starts at 32778 and has 17232 bytes,
  // counted from the start of the range and not of the file.
  EXPECT_EQ(Reply.Hashes()[1], crypto::THashFunction::Hash(crypto::ALG_HASH_MD5, Bytes + 10 + 32768, 50000 - 32768));

  const auto Failed = Status(SSH_FX_EOF, "Operation failed");
  struct TCase {
    const char* What;
    ByteArray Request;
  };
  // Algorithm names are case-sensitive, so "SHA256" is unknown. The ranges fail at their edges:
  // starting at the size leaves nothing to hash, and a length of 100001 is one byte too many.
  const TCase Cases[] = {
      {"unknown name", CheckFileByName("/big", "SHA256", 0, 0, 0)},
      {"crc32", CheckFileByName("/big", "crc32", 0, 0, 0)},
      {"empty range at the end", CheckFileByName("/big", "md5", 100000, 0, 0)},
      {"range beyond the end", CheckFileByName("/big", "md5", 0, 100001, 0)},
      {"tiny blocks", CheckFileByName("/big", "md5", 0, 0, 1)},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(StatusOf(Extended("check-file-name", Case.Request)), Failed) << Case.What;
  EXPECT_EQ(StatusOf(Extended("check-file-name", CheckFileByName("/none", "md5", 0, 0, 0))), Status(SSH_FX_EOF, "Cannot open file"));

  SetAccount(AllRightsBut(R::rGetFile), AllRights(true));
  EXPECT_EQ(StatusOf(Extended("check-file-name", CheckFileByName("/big", "md5", 0, 0, 0))),
            Status(SSH_FX_PERMISSION_DENIED, Denied[R::rGetFile]));
}

TEST_F(SftpHandlersTest, VersionCarriesTheVendorIdentificationAfterTheScripts) {
  Start(3);
  EXPECT_EQ(OpenChannels.load(), 1);
  EXPECT_EQ(Session.SID_ProductName(), "CorvaneSSH");
  EXPECT_EQ(Session.SID_VendorID(), "Tavrix");
  EXPECT_EQ(Session.SID_Version(), "7.1");
  EXPECT_TRUE(Log.Holds("{160} bob has opened sftp subsystem"));
  Engine.Server.Close();
  EXPECT_EQ(OpenChannels.load(), 0);
  EXPECT_TRUE(Log.Holds("{161} bob has closed sftp subsystem"));
}

TEST_F(SftpHandlersTest, AClosingChannelClosesItsFilesWithTheirLogLines) {
  Start();
  WriteFile(Home() / "r.txt", "data");
  const ByteArray Handle = HandleOf(Open("/r.txt", Read));
  // Without a read the close would be logged as plain closing, not as a download.
  ReadAt(Handle, 0, 10);
  Scripts.clear();
  Engine.Server.Close();
  EXPECT_TRUE(Log.Holds("{209} bob has downloaded file " + (Home() / "r.txt").string()));
  // The file's event has to come before that of the subsystem: open handles are closed first, then
  // the session's SFTP part is reported as closed.
  EXPECT_EQ(ScriptEvents(), (std::vector<core::TEventHandlerType>{core::htAfterFileDownloaded, core::htOnSFTPClosed}));
}

}  // namespace
}  // namespace corvane::server::test
