/*
 * Prints the help screen from constant tables and turns option texts into typed values. ShowHelp
 * writes the version and passes on to ShowParameterHelp, which walks the global options, then one
 * block per command, then the password notes. The two mask readers share ReadMask and differ only
 * in the order of rights they hand it. The number readers return nothing unless the whole text is
 * a valid value, so a caller can tell a bad value from zero.
 */
#include "cli/CommandLineReader.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <span>

#include "core/Helpers.h"
#include "core/Permissions.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace corvane::cli {

namespace {

// The views refer to string literals, so the tables own nothing and stay valid for the whole run.
struct THelpLine {
  std::string_view Option;
  std::string_view Text;
};

// Every block but the settings command's begins with the -username line, whose text differs.
struct THelpBlock {
  std::string_view Command;
  std::string_view Text;
  // Empty means that no -username line is printed, as in the alterconf block.
  std::string_view UsernameText;
  std::span<const THelpLine> Options;
};

// These rows are printed once, above the command blocks, with the wider column that the "-c" lines
// also use.
constexpr THelpLine GlobalHelp[] = {
    {"-adminname", "the username of a Corvane admin profile"},
    {"-password", "the password to connect to the Corvane server"},
    {"-command", "the action/command to be performed (see below)"},
};

// Shared by the adduser and edituser blocks, so a changed row shows up in both. The mask defaults
// have one digit per right: five for files, four for folders.
constexpr THelpLine UserHelp[] = {
    {"-homedir", "path to the user's home directory [String, Required]"},
    {"-fileaccmask", "file access mask [String, Optional (def: 00000)]"},
    {"-diraccmask", "directory access mask [String, Optional (def: 0000)]"},
    {"-description", "user's description [String, Optional]"},
    {"-userpwd", "user's password [String, Optional (def: no password)]"},
    {"-iswinpwd", "auth using windows password [Bool, Optional (def: False)]"},
    {"-allowpwd", "allow password auth. [Bool, Optional (def: False)]"},
    {"-allowkbd", "allow keyboard auth. [Bool, Optional (def: False)]"},
    {"-allowpki", "allow public-key auth. [Bool, Optional (def: False)]"},
    {"-reqallauth", "require all auth types [Book, Optional (def: False)]"},
    {"-allowssh", "allow SSH access [Bool, Optional (def: False)]"},
    {"-allowsftp", "allow SFTP subsystem [Bool, Optional (def: False)]"},
    {"-allowfwd", "allow forwarding [Bool, Optional (def: False)]"},
};

// Kept apart because the rows for adding, editing and deleting a folder must describe -virtualdir
// alike.
constexpr std::string_view FolderNameText = "name of the virtual directory [String, Required]";
constexpr THelpLine FolderHelp[] = {
    {"-virtualdir", FolderNameText},
    {"-actualdir", "path to the mapped actual directory [String, Required]"},
    {"-fileaccmask", "file access mask [String, Optional (def: 00000)]"},
    {"-diraccmask", "directory access mask [String, Optional (def: 0000)]"},
    {"-makevisible", "make virtual dir. visible [Bool, Optional (def: False)]"},
};
// Deleting needs only the folder's name besides the user, hence a table of one row.
constexpr THelpLine DeleteFolderHelp[] = {{"-virtualdir", FolderNameText}};

constexpr std::string_view KeyNameText = "name of the key-pair [String, Required]";
constexpr THelpLine AddKeyHelp[] = {
    {"-pkname", KeyNameText},
    {"-pkbits", "key bits: 1024, 2048 or 4096 [Integer, Required def: 2048]"},
    {"-pksaveto", "save public key to this file name [String, Required]"},
    {"-pkpass", "protect public key with password [String, Optional"},
};
constexpr THelpLine ImportKeyHelp[] = {
    {"-pkname", KeyNameText},
    {"-pkkeyfile", "file that contains the public key [String, Required]"},
};
constexpr THelpLine DeleteKeyHelp[] = {{"-pkname", "name of the key-pair to be deleted [String, Required]"}};

// Help text only: parsing does not consult this table, so adding a row does not make an option
// work.
constexpr THelpLine AlterConfHelp[] = {
    {"-bindtoip", "IP address to bind to [String]"},
    {"-bindtoport", "port to bind to [Integer]"},
    {"-logto", "log to [Integer: 0=File, 1=DB, 2=SysLog]"},
    {"-logdetail", "log detail [Integer: 0=standard, 1=verbose, 2=debug]"},
    {"-logpath", "directory to hold File/DB logs [String]"},
    {"-syslogip", "IP address of the SysLog server [String]"},
    {"-maxclient", "Max number of concurrent client sessions [Integer]"},
    {"-maxconn", "Max number of connections per client [Integer]"},
    {"-conndelay", "Anti-hammering delay upon connection [Float]"},
    {"-tarpiterr", "Allowed errors before tarpir [Integer]"},
    {"-tarpitwin", "Time window to look for errors (minutes) [Integer]"},
    {"-tarpitfor", "Ban tarpitted IPs for (minutes) [Integer]"},
    {"-ipwhitelist", "Comma-separated IP white-list [String]"},
    {"-banner", "The server banner/name [String]"},
    {"-importkey", "File name of the key to import [String]"},
    {"-recreatekey", "Bit-length of the key to create [Integer]"},
    {"-sesstimeout", "default session timeout (seconds) [Integer]"},
    {"-overridetout", "override timeout on active tunnels [Boolean]"},
    {"-zcomp", "Enable z-compression [Boolean]"},
    {"-tunnelwl", "Comma-separated tunnel white-list [String]"},
    {"-sftpver", "Comma-separated SFTP version list [String]"},
    {"-suppauth", "Comma-separated allowed auth list [String]"},
    {"-suppcrypto", "Comma-separated allowed encryption [String]"},
    {"-suppmac", "Comma-separated allowed MAC list [String]"},
    {"-forceutf8", "Force UTF8 on SFTPv3 [Boolean]"},
    {"-smtpsrv", "SMTP server IP address [String]"},
    {"-smtpport", "SMTP server port [Integer]"},
    {"-smtptls", "SMTPS [Integer: 0=None, 1=Implicit, 2=Explicit]"},
    {"-senderaddr", "Email address to use as sender [String]"},
    {"-smtpuser", "Username for SMTP auth [String]"},
    {"-smtppass", "Password for SMTP auth [String]"},
};

// Used by the two commands that act on an existing user; adduser has its own text without
// "Must-Exist".
constexpr std::string_view MustExistText = "the username [String, Required, Must-Exist]";
constexpr std::string_view FolderOwnerText = "the user to whom the virt. dir belongs [String, Required]";
constexpr std::string_view KeyOwnerText = "the user to whom the key belongs [String, Required]";

// In the order of the command-name table.
constexpr THelpBlock CommandHelp[] = {
    {"adduser", "adds a new user to the Corvane user database", "the username [String, Required]", UserHelp},
    {"edituser", "edits/changes an existing user profile", MustExistText, UserHelp},
    {"deleteuser", "deletes an existing user profile", MustExistText, {}},
    {"addvdir", "adds a virtual directory to a specified user profile", FolderOwnerText, FolderHelp},
    {"editvdir", "edits a virtual directory of a specified user profile", FolderOwnerText, FolderHelp},
    {"deletevdir", "deletes a virtual directory from a specified user profile", FolderOwnerText, DeleteFolderHelp},
    {"addpk", "adds a key-pair to a specified user profile", KeyOwnerText, AddKeyHelp},
    {"importpk", "imports a key-pair from file (for a specified user)", KeyOwnerText, ImportKeyHelp},
    {"deletepk", "deletes a key-pair from a specified user profile", FolderOwnerText, DeleteKeyHelp},
    {"alterconf", "alter configuration parameters [ALL are optional]", "", AlterConfHelp},
};

// Where the passwords may come from instead of the command line, which every user of the
// machine can read in the process list.
constexpr std::string_view PasswordSourcesHelp[] = {
    "Passwords can be kept off the command line, where other users can read them:",
    "  the value \"-\" after -password, -userpwd, -pkpass or -smtppass reads the",
    "  password from one line of standard input (one line each, in that order);",
    "  an option that is absent takes the environment variable CORVCLI_PASSWORD,",
    "  CORVCLI_USERPWD, CORVCLI_PKPASS or CORVCLI_SMTPPASS.",
};

// The width applies only to the next output, here Field, while left alignment stays set on the
// stream. A field is padded but never cut: "-c deletevdir" has 13 characters and gets 3 spaces in
// a column of 16. An option longer than its column would push the bar out of line.
void WriteField(std::ostream& Out, std::string_view Indent, std::string_view Field, int Width, std::string_view Text) {
  Out << Indent << std::left << std::setw(Width) << Field << "| " << Text << '\n';
}

void WriteSeparator(std::ostream& Out) { Out << std::string(79, '-') << '\n'; }

// Positions are counted in bytes of the converted text, not of the UTF-8 input. Each right in
// Order is set to true or false, so an earlier right does not survive a short mask: "11" for
// folders allows listing and creating and takes away deleting and renaming.
void ReadMask(std::string_view Mask, core::TPermissions& Rights, std::span<const core::TPermissions::TRight> Order) {
  const std::string Ansi = platform::UTF8ToAnsi(Mask);
  for (size_t I = 0; I < Order.size(); ++I) Rights.SetRight(Order[I], I < Ansi.size() && Ansi[I] == '1');
}

}  // namespace

// The version line comes first; everything below it is also available alone through
// ShowParameterHelp.
void TMyCommandLineReader::ShowHelp(std::ostream& Out) const {
  Out << "CorvCLI v" << core::GetFileVersion() << '\n';
  ShowParameterHelp(Out);
}

void TMyCommandLineReader::ShowParameterHelp(std::ostream& Out) const {
  WriteSeparator(Out);
  Out << "Parameters:\n";
  for (const THelpLine& Line : GlobalHelp) WriteField(Out, "  ", Line.Option, 16, Line.Text);
  Out << "\n  Possible values for the -command parameter:\n\n";
  for (const THelpBlock& Block : CommandHelp) {
    // Puts a blank line between blocks but not before the first. Comparing addresses works because
    // Block is a reference into the array; a copy would never match.
    if (&Block != &CommandHelp[0]) Out << '\n';
    WriteField(Out, "  ", "-c " + std::string(Block.Command), 16, Block.Text);
    Out << "   Additional parameters for the \"" << Block.Command << "\" command\n";
    if (!Block.UsernameText.empty()) WriteField(Out, "    ", "-username", 14, Block.UsernameText);
    // An empty span, as for deleteuser, prints nothing after the -username line.
    for (const THelpLine& Line : Block.Options) WriteField(Out, "    ", Line.Option, 14, Line.Text);
  }
  WriteSeparator(Out);
  for (const std::string_view Line : PasswordSourcesHelp) Out << Line << '\n';
  WriteSeparator(Out);
  // The lines end in '\n', which does not flush, so the screen is pushed out here in one go.
  Out.flush();
}

bool TMyCommandLineReader::GetBoolArg(std::string_view Option) const {
  // Needed because GetArg returns an empty text both for an absent option and for one without a
  // value, and these must give false and true.
  if (!IsArg(Option)) return false;
  // Trims on its own, whatever TrimAll says. Anything but "false" counts as true, including "0"
  // and "no". In "-zcomp -banner x" the value of -zcomp is "-banner", which also gives true.
  return platform::LowerCaseASCII(platform::TrimControls(GetArg(Option))) != "false";
}

void TextToFilePermissions(std::string_view Mask, core::TPermissions& Rights) {
  using enum core::TPermissions::TRight;
  // This order is the meaning of the mask's digits, so moving an entry changes what existing masks
  // grant: "10100" allows download and delete.
  static constexpr core::TPermissions::TRight Order[] = {rGetFile, rPutFile, rDelFile, rModFile, rRenFile};
  ReadMask(Mask, Rights, Order);
}

void TextToDirPermissions(std::string_view Mask, core::TPermissions& Rights) {
  using enum core::TPermissions::TRight;
  // Four positions only; further characters in the mask are ignored.
  static constexpr core::TPermissions::TRight Order[] = {rListDir, rMakeDir, rDelDir, rRenDir};
  ReadMask(Mask, Rights, Order);
}

std::optional<int32_t> TextToInteger(std::string_view Text) {
  // std::from_chars takes a leading "-" but not a "+", so one "+" is removed first; "++5" is still
  // refused.
  if (Text.starts_with('+')) Text.remove_prefix(1);
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The end test refuses trailing characters: "22x" parses as 22 but stops at the "x".
  // "2147483648" is refused through the range error.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Value;
}

std::optional<double> TextToNumber(std::string_view Text) {
  if (Text.starts_with('+')) Text.remove_prefix(1);
  double Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // std::from_chars also accepts "inf" and "nan", which the finite test turns away. "1,5" stops at
  // the comma and is refused; "1.5" gives 1.5.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value)) {
    return std::nullopt;
  }
  return Value;
}

std::string FolderPath(std::string_view Text) {
  std::string Folder(Text);
  // "/srv/data" becomes "/srv/data/", while "/srv/data/" is left alone. Testing for empty first
  // also keeps back() off an empty string, where it is undefined.
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

}  // namespace corvane::cli
