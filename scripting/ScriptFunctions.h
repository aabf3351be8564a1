// The function library that event scripts call besides their language's own: file names,
// files, logging, accounts, programs, mail, archives and the web. Each function is a plain C++
// function here (texts are UTF-8, paths POSIX); CallMethod is the one dispatcher the script
// host binds every declaration to.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/script/Registry.h"

namespace corvane::platform {
class TStream;
}

namespace corvane::scripting {

// ---- Declaration and dispatch ----

// The declarations, in the order the host registers them.
const std::vector<std::string_view>& FunctionDeclarations();
// Runs the function named Name (upper case) on Args; an empty value for an unknown name.
script::TValue CallMethod(const std::string& Name, script::TArgs Args);

// ---- Logging ----

// "### " S at depth 0, code 900, the calling thread, no live-monitor copy.
void AddToLog(const std::string& S);

// ---- File names (pure text; "/" is the one path delimiter) ----

std::string ExtractFileExt(std::string_view Filename);
std::string ExtractFileName(std::string_view Filename);
std::string ExtractFilePath(std::string_view Filename);
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);

// "*" any run of characters, "?" any one character; everything else matches itself.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// ---- Files and folders ----

bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& FileName);
// Raises "Unable to create directory" for an empty path.
bool ForceDirectories(const std::string& Path);
// Never replaces NewName; a file may move to another file system.
bool FileRename(const std::string& OldName, const std::string& NewName);
// Never overwrites Dst.
bool FileCopy(const std::string& Src, const std::string& Dst);
// One file (a write-protected one is refused), or with "*"/"?" every matching file of the
// pattern's folder, write-protected ones too, never folders.
bool FileDelete(const std::string& FileName);

// Malformed UTF-8 becomes U+FFFD; empty for a missing file; raises when it cannot be read.
std::string FileToString(const std::string& Filename);
// Raises when the file cannot be made.
void StringToFile(const std::string& Str, const std::string& Filename);
// Under an exclusive lock; a file that cannot be opened is passed over silently.
void AppendStringToFile(const std::string& Str, const std::string& Filename);
std::string FileReadAsHex(const std::string& FileName, int64_t Offset, int32_t Count);

// A name with wildcards takes the first match; -1 (size) or -1.0 (dates) when nothing matches.
platform::TDateTime FileCreationDT(const std::string& Filename);
platform::TDateTime FileLastAccessDT(const std::string& Filename);
platform::TDateTime FileLastModifiedDT(const std::string& Filename);
int64_t FileSize(const std::string& FileName);

// ---- Accounts (each call opens its own database connection) ----

bool UserExists(const std::string& UserName);
bool DeleteUser(const std::string& UserName);

// ---- Programs (never through a shell) ----

// The parameter text as separate arguments (platform::SplitCommandLine).
std::vector<std::string> SplitParameters(std::string_view Params);
// $NAME and ${NAME} replaced by the environment's values (empty when unset).
std::string ExpandEnvironment(std::string_view Text);
// Starts App (found on PATH when it has no "/") with Params, detached, in the server's current
// folder; true when it started.
bool ExecApp(const std::string& App, const std::string& Params);
// The same in App's own folder, waiting until the program ends; true when it started and
// ended within the limit (ExecWaitLimit), false otherwise (a program over the limit is killed
// with everything it started).
bool ExecAppAndWait(const std::string& App, const std::string& Params);
// $CORVANE_SCRIPT_EXEC_LIMIT seconds (1..86400), else 60.
std::chrono::milliseconds ExecWaitLimit();

// ---- Mail ----

// Through the mail server of the settings row; false for any failure.
bool SendMail(const std::string& mTo, const std::string& mSubj, const std::string& mText, const std::string& mAtt);

// ---- Archives ----

// Adds the files of FileMask's folder that match its name part to ZipFile (zip, tar, tar.gz,
// tar.bz2 by name, or by content for an existing archive); raises on failure.
bool AddToZip(const std::string& FileMask, const std::string& ZipFile);

// ---- The web ----

// Where an answer's body goes: a text, or a script's stream.
struct THttpResponse {
  std::string Text;
  platform::TStream* Stream = nullptr;
};

bool HttpGet(const std::string& URL, int32_t& ResultCode, THttpResponse& Response, int32_t Timeout);
bool HttpPost(const std::string& URL, const std::string& Params, int32_t& ResultCode, THttpResponse& Response,
              int32_t Timeout);
std::string HttpEnc(std::string_view Param);
std::string HTMLDecode(std::string_view AStr);

}  // namespace corvane::scripting
