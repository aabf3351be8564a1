// The numbered result lines of the command-line program. Every run writes exactly one: a
// success line beginning "000 ", or an error message whose number is the exit code. "%s" in
// a text stands for the value the message names.
#pragma once

namespace corvane::cli::msg {

// Success lines go through ShowSuccess, which does not read the number; the exit code is 0 because
// nothing has changed it.
inline constexpr char UserAdded[] = "000 User Added";
inline constexpr char UserModified[] = "000 User Modified";
inline constexpr char UserDeleted[] = "000 User Deleted";
inline constexpr char FolderCreated[] = "000 Virtual Folder Created";
inline constexpr char FolderModified[] = "000 Virtual Folder Modified";
inline constexpr char FolderDeleted[] = "000 Virtual Folder Deleted";
inline constexpr char KeyPairCreated[] = "000 Key-Pair Created";
inline constexpr char PublicKeyImported[] = "000 Public Key Imported";
inline constexpr char PublicKeyDeleted[] = "000 Public Key Deleted";
inline constexpr char ConfigurationModified[] = "000 Configuration modified";

// ShowError takes the exit code from the first three characters, so every error text must begin
// with exactly three digits: "001 Error..." ends the run with 1.
inline constexpr char WrongAdmin[] = "001 Error: wrong admin username or password";
inline constexpr char AdminNameRequired[] = "002 Error: the -a or -adminname parameter is required";
inline constexpr char PasswordRequired[] = "003 Error: the -p or -password parameter is required";
inline constexpr char CommandRequired[] = "004 Error: the -c or -command parameter is required";
// Only the first "%s" is replaced, so a text can name one value at most.
inline constexpr char UnknownCommand[] = "005 Error: unknown command \"%s\"";
inline constexpr char UsernameRequired[] = "006 Error: the -username parameter is required";
inline constexpr char HomeDirRequired[] = "007 Error: the -homedir parameter is required";
inline constexpr char CannotAddUser[] = "008 Cannot add user: %s";
inline constexpr char CannotEditUser[] = "009 Cannot edit user: %s";
inline constexpr char CannotDeleteUser[] = "010 Cannot delete user: %s";
inline constexpr char VirtualDirRequired[] = "011 Error: the -virtualdir parameter is required";
inline constexpr char ActualDirRequired[] = "012 Error: the -actualdir parameter is required";
inline constexpr char CannotAddFolder[] = "013 Cannot add virtual folder: %s";
inline constexpr char CannotEditFolder[] = "014 Cannot edit virtual folder: %s";
inline constexpr char CannotDeleteFolder[] = "015 Cannot delete virtual folder: %s";
inline constexpr char KeyNameRequired[] = "016 Error: the -pkname parameter is required";
inline constexpr char KeyFileNameRequired[] = "017 Error: the -pksaveto parameter is required";
// The lengths are written out in the text, so a change of the accepted lengths means changing this
// line and the -pkbits help line too.
inline constexpr char BadKeyBits[] = "018 Error: Parameter -pkbits can only be 1024, 2048 or 4096";
inline constexpr char KeyFileRequired[] = "019 Error: Parameter -pkkeyfile is required";
// Both addpk and importpk report an unexpected failure with this text, so exit code 20 does not
// tell the two apart.
inline constexpr char CannotAddKey[] = "020 Cannot add key-pair: %s";
inline constexpr char CannotDeleteKey[] = "021 Cannot delete key-pair: %s";
// There is no "%s" here: alterconf has no failure option in the command table, and ShowError
// prints a text without the marker as it stands.
inline constexpr char CannotAlterConfiguration[] = "022 Cannot alter configuration";

}  // namespace corvane::cli::msg
