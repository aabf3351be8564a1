// The library's declarations, the one dispatcher behind them, and the small functions that
// only hand over to the core: logging and accounts.
#include "scripting/ScriptFunctions.h"

#include <unordered_map>

#include "core/CVDBObject.h"
#include "core/CoreLog.h"
#include "platform/Streams.h"

namespace corvane::scripting {

namespace {

using script::TArgs;
using script::TValue;

// Log code shared by all lines that scripts write through AddToLog.
constexpr uint32_t ScriptLogCode = 900;

// Gives a reference, not a copy, so the result must not be used after the argument is gone or
// overwritten.
const std::string& Text(const TValue& Value) { return Value.Str(); }
// For parameters declared as integer. The Offset of FileReadAsHex bypasses it, since that one is
// declared int64 and must keep its full width.
int32_t Int32(const TValue& Value) { return static_cast<int32_t>(Value.AsInteger()); }

// Response holds a text or one of the script's streams; anything else stops the script.
THttpResponse ResponseOf(const TValue& Response) {
  THttpResponse Result;
  // The script's current text goes into the request's response object. HttpCall later recognises
  // this case by Stream being null.
  if (Response.IsString()) {
    Result.Text = Response.Str();
    return Result;
  }
  Result.Stream = script::FromScriptValue<platform::TStream*>(Response);
  // The exception leaves HttpCall before any request is made, because the response argument is
  // checked first.
  if (Result.Stream == nullptr) throw platform::EConvertError("Response must be a string or a stream");
  return Result;
}

// HttpGet (URL, var ResultCode, var Response, Timeout) and HttpPost (URL, Params, ...): the
// var arguments take the answer when the request succeeded.
TValue HttpCall(TArgs Args, bool Post) {
  // Position of ResultCode; Response and Timeout follow it. HttpGet has them at 1, 2 and 3, while
  // HttpPost has Params at 1 and so uses 2, 3 and 4. Timeout is read unconditionally, so the
  // interpreter has to fill in the declared default of 5000 when a script omits it.
  const size_t Code = Post ? 2 : 1;
  THttpResponse Response = ResponseOf(Args[Code + 1]);
  int32_t ResultCode = Int32(Args[Code]);
  const int32_t Timeout = Int32(Args[Code + 2]);
  const bool Done = Post ? HttpPost(Text(Args[0]), Text(Args[1]), ResultCode, Response, Timeout)
                         : HttpGet(Text(Args[0]), ResultCode, Response, Timeout);
  // After a failed request neither argument is replaced, so the script's variables keep their
  // earlier values and only the False result tells of the failure.
  if (Done) {
    Args[Code] = TValue(int64_t{ResultCode});
    // Only a text is written back. With a stream, the argument already refers to the script's own
    // object, and replacing it would make the script lose that stream.
    if (Response.Stream == nullptr) Args[Code + 1] = TValue(std::move(Response.Text));
  }
  return TValue(Done);
}

using TFunction = TValue (*)(TArgs);

// Maps the upper-case function name to its wrapper; the lookup is exact, so a key in mixed case
// would not be found. The wrappers capture nothing, which is what lets them convert to the plain
// pointer TFunction. They read arguments by position, so the indexes must follow the heading in
// FunctionDeclarations. The table is built once, on first use, and only read afterwards.
const std::unordered_map<std::string, TFunction>& Functions() {
  static const std::unordered_map<std::string, TFunction> Table{
      {"ADDTOLOG", [](TArgs A) { AddToLog(Text(A[0])); return TValue(); }},
      {"SENDMAIL", [](TArgs A) { return TValue(SendMail(Text(A[0]), Text(A[1]), Text(A[2]), Text(A[3]))); }},
      {"ADDTOZIP", [](TArgs A) { return TValue(AddToZip(Text(A[0]), Text(A[1]))); }},
      {"EXTRACTFILEEXT", [](TArgs A) { return TValue(ExtractFileExt(Text(A[0]))); }},
      {"EXTRACTFILENAME", [](TArgs A) { return TValue(ExtractFileName(Text(A[0]))); }},
      {"EXTRACTFILEPATH", [](TArgs A) { return TValue(ExtractFilePath(Text(A[0]))); }},
      {"CHANGEFILEEXT", [](TArgs A) { return TValue(ChangeFileExt(Text(A[0]), Text(A[1]))); }},
      {"FILEEXISTS", [](TArgs A) { return TValue(FileExists(Text(A[0]))); }},
      {"DIRECTORYEXISTS", [](TArgs A) { return TValue(DirectoryExists(Text(A[0]))); }},
      {"FORCEDIRECTORIES", [](TArgs A) { return TValue(ForceDirectories(Text(A[0]))); }},
      {"FILEDELETE", [](TArgs A) { return TValue(FileDelete(Text(A[0]))); }},
      {"FILETOSTRING", [](TArgs A) { return TValue(FileToString(Text(A[0]))); }},
      {"STRINGTOFILE", [](TArgs A) { StringToFile(Text(A[0]), Text(A[1])); return TValue(); }},
      {"APPENDSTRINGTOFILE", [](TArgs A) { AppendStringToFile(Text(A[0]), Text(A[1])); return TValue(); }},
      {"FILECOPY", [](TArgs A) { return TValue(FileCopy(Text(A[0]), Text(A[1]))); }},
      {"FILECREATIONDT", [](TArgs A) { return TValue(FileCreationDT(Text(A[0]))); }},
      {"FILELASTACCESSDT", [](TArgs A) { return TValue(FileLastAccessDT(Text(A[0]))); }},
      {"FILELASTMODIFIEDDT", [](TArgs A) { return TValue(FileLastModifiedDT(Text(A[0]))); }},
      {"FILESIZE", [](TArgs A) { return TValue(FileSize(Text(A[0]))); }},
      {"FILEREADASHEX", [](TArgs A) { return TValue(FileReadAsHex(Text(A[0]), A[1].AsInteger(), Int32(A[2]))); }},
      {"FILERENAME", [](TArgs A) { return TValue(FileRename(Text(A[0]), Text(A[1]))); }},
      {"EXECAPP", [](TArgs A) { return TValue(ExecApp(Text(A[0]), Text(A[1]))); }},
      {"EXECAPPANDWAIT", [](TArgs A) { return TValue(ExecAppAndWait(Text(A[0]), Text(A[1]))); }},
      {"HTTPENC", [](TArgs A) { return TValue(HttpEnc(Text(A[0]))); }},
      {"HTTPGET", [](TArgs A) { return HttpCall(A, false); }},
      {"HTTPPOST", [](TArgs A) { return HttpCall(A, true); }},
      {"DELETEUSER", [](TArgs A) { return TValue(DeleteUser(Text(A[0]))); }},
      {"USEREXISTS", [](TArgs A) { return TValue(UserExists(Text(A[0]))); }},
      {"HTMLDECODE", [](TArgs A) { return TValue(HTMLDecode(Text(A[0]))); }},
  };
  return Table;
}

}  // namespace

// Each heading needs a row in Functions under its upper-case name: "function FileRename(OldName,
// NewName: string): boolean" belongs to "FILERENAME", with OldName in A[0] and NewName in A[1].
// The two lists need not have the same order.
const std::vector<std::string_view>& FunctionDeclarations() {
  // The views point to string literals, so they stay valid for the whole program. The var
  // parameters of HttpGet and HttpPost are the ones HttpCall writes back through Args. The two
  // adjacent literals of HttpPost form one heading, so no comma belongs between them.
  static const std::vector<std::string_view> Declarations{
      "procedure AddToLog(S: string)",
      "function SendMail(mTo, mSubj, mText, mAtt: string): boolean",
      "function AddToZip(FileMask, ZipFile: string): boolean",
      "function ExtractFileExt(Filename: string): string",
      "function ExtractFileName(Filename: string): string",
      "function ExtractFilePath(Filename: string): string",
      "function ChangeFileExt(FileName, Extension: string): string",
      "function FileExists(FileName: string): boolean",
      "function FileRename(OldName, NewName: string): boolean",
      "function DirectoryExists(FileName: string): boolean",
      "function ForceDirectories(Path: string): boolean",
      "function FileDelete(FileName: string): boolean",
      "function FileToString(Filename: string): string",
      "procedure StringToFile(Str, Filename: string)",
      "procedure AppendStringToFile(Str, Filename: string)",
      "function FileCopy(Src, Dst: string): boolean",
      "function FileCreationDT(Filename: string): TDateTime",
      "function FileLastAccessDT(Filename: string): TDateTime",
      "function FileLastModifiedDT(Filename: string): TDateTime",
      "function FileSize(FileName: string): int64",
      "function FileReadAsHex(FileName: string; Offset: int64; Count: integer): string",
      "function ExecApp(App, Params: string): boolean",
      "function ExecAppAndWait(App, Params: string): boolean",
      "function HttpGet(URL: string; var ResultCode: integer; var Response: Variant; Timeout:integer = 5000): Boolean",
      "function HttpPost(URL, Params: string; var ResultCode: integer; var Response: Variant; Timeout:integer = 5000): "
      "Boolean",
      "function HttpEnc(Param: string): string",
      "function DeleteUser(UserName: string): boolean",
      "function UserExists(UserName: string): boolean",
      "function HTMLDecode(const AStr: string): string",
  };
  return Declarations;
}

TValue CallMethod(const std::string& Name, TArgs Args) {
  const auto Found = Functions().find(Name);
  // A name without a row gives an empty value and no error, so a heading added without its wrapper
  // goes unnoticed until a script misses the result.
  return Found == Functions().end() ? TValue() : Found->second(Args);
}

// The prefix sets script lines apart in the log: "done" is written as "### done".
void AddToLog(const std::string& S) { core::CoreLog(0, core::CurrentThreadID(), ScriptLogCode, "### " + S, false); }

// The database object is a temporary that lives until the call has returned, so every call works
// with one of its own and shares no state. DeleteUser does the same.
bool UserExists(const std::string& UserName) { return core::TCVDBObj().UserExists(UserName); }

bool DeleteUser(const std::string& UserName) { return core::TCVDBObj().DeleteUser(UserName); }

}  // namespace corvane::scripting
