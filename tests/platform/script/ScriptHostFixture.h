// A small host for the interpreter tests: session-like records with nested objects, a
// collection and a string list, a user class served by one call handler, and global
// functions with var parameters and defaults, registered the way the script host does.
#pragma once

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/script/Script.h"

namespace corvane::script::testing {

// Assign copies both flags from another TRights. For any other source, null included, the cast
// gives null and the flags keep their values, since the base Assign is not called here.
class TRights : public platform::TPersistent {
public:
  bool canGetFile = false;
  bool canPutFile = false;
  void Assign(const platform::TPersistent* Source) override {
    if (const auto* Other = dynamic_cast<const TRights*>(Source)) {
      canGetFile = Other->canGetFile;
      canPutFile = Other->canPutFile;
    }
  }
};

// The folder owns its rights as a nested object. Permissions() returns a reference to it, so a
// change made through the getter registered below lands in the folder itself and not in a copy.
class TFolder : public platform::TCollectionItem {
public:
  std::string VirtualDir;
  TRights& Permissions() { return FPermissions; }
  // A source that is not a TFolder goes on to the base class, unlike in TRights, which ignores it.
  // The nested rights are copied by their own Assign, so the object that Permissions() refers to
  // stays the same one.
  void Assign(const platform::TPersistent* Source) override {
    if (const auto* Other = dynamic_cast<const TFolder*>(Source)) {
      VirtualDir = Other->VirtualDir;
      FPermissions.Assign(&Other->FPermissions);
    } else {
      TCollectionItem::Assign(Source);
    }
  }

private:
  TRights FPermissions;
};

using TFolders = platform::TCollectionOf<TFolder>;

enum TStatus { asEnabled, asDisabled };

// Register hands the script the address of this object, so a test can set members before a run and
// read what the script left in them afterwards.
class TSession : public platform::TPersistent {
public:
  std::string ClientIP = "127.0.0.1";
  bool AllowNextOperation = true;
  std::string CustomData;
  int64_t SID_BuildNo = 0;
  TStatus Status = asEnabled;
  platform::TStringList CustomDataEx;
  TRights Permissions;
  TFolders VirtualFolders;
};

class TUser : public platform::TPersistent {
public:
  std::string Username;
  std::string Password;
  // A borrowed counter, raised once when the user dies. Null means no counting. The counter must
  // outlive the user, because the destructor writes through it.
  int* Destroyed = nullptr;
  ~TUser() override {
    if (Destroyed != nullptr) ++*Destroyed;
  }
};

// Registers the test classes and functions on a script, as a host does before each run.
struct THost {
  TSession Session;
  std::vector<std::string> Log;
  // Every TUser made by the call handler below, by Create or by Clone, points here. The host must
  // therefore outlive all users its scripts create.
  int UsersDestroyed = 0;

  // The handlers capture this and the session is passed by address, so the host must neither move
  // nor die while the script can still call them. The enum and the classes are registered before
  // the other classes whose members name them.
  void Register(TScript& Script) {
    Script.AddEnum("TStatus", "asEnabled, asDisabled");
    Script.AddVariable("ObjectName", "string", TValue("/upload/file.txt"));
    Script.AddClass<TRights>("TRights", "TPersistent")
        .AddField("canGetFile", "Boolean", &TRights::canGetFile)
        .AddField("canPutFile", "Boolean", &TRights::canPutFile);
    Script.AddClass<TFolder>("TFolder", "TCollectionItem")
        .AddField("VirtualDir", "string", &TFolder::VirtualDir)
        .AddProperty("Permissions", "TRights", [](platform::TObject& I, TArgs) {
          return ToScriptValue(TScriptClass::Cast<TFolder>(I).Permissions());
        });
    Script.AddClass<TFolders>("TFolders", "TCollection");
    // ClientIP gets a getter and no setter, while the entries added by AddField go straight to the
    // member through its pointer. The object properties return the session's own nested objects.
    Script.AddClass<TSession>("TSession", "TPersistent")
        .AddProperty("ClientIP", "string", [](platform::TObject& I, TArgs) {
          return TValue(TScriptClass::Cast<TSession>(I).ClientIP);
        })
        .AddField("AllowNextOperation", "Boolean", &TSession::AllowNextOperation)
        .AddField("CustomData", "string", &TSession::CustomData)
        .AddField("SID_BuildNo", "Int64", &TSession::SID_BuildNo)
        .AddField("Status", "TStatus", &TSession::Status)
        .AddProperty("CustomDataEx", "TStringList",
                     [](platform::TObject& I, TArgs) { return ToScriptValue(TScriptClass::Cast<TSession>(I).CustomDataEx); },
                     [](platform::TObject& I, TArgs, const TValue& V) {
                       // Assigning to the property copies the lines into the session's own list.
                       // The session never takes over the object on the right-hand side, so that
                       // object's lifetime does not matter afterwards.
                       TScriptClass::Cast<TSession>(I).CustomDataEx.Assign(FromScriptValue<platform::TStrings*>(V));
                     })
        .AddProperty("Permissions", "TRights",
                     [](platform::TObject& I, TArgs) { return ToScriptValue(TScriptClass::Cast<TSession>(I).Permissions); },
                     [](platform::TObject& I, TArgs, const TValue& V) {
                       TScriptClass::Cast<TSession>(I).Permissions.Assign(FromScriptValue<TRights*>(V));
                     })
        .AddProperty("VirtualFolders", "TFolders", [](platform::TObject& I, TArgs) {
          return ToScriptValue(TScriptClass::Cast<TSession>(I).VirtualFolders);
        });
    // One handler serves the constructor, the destructor and both functions, and tells them apart
    // by Name. It compares upper-case names although the declarations below are in mixed case, so
    // a new method needs an upper-case branch here as well as an AddMethod.
    const TMethodHandler CallUserMethod = [this](platform::TObject* Instance, const TScriptClass& Class,
                                                 const std::string& Name, TArgs Args) -> TValue {
      // Create must be handled before the cast below, which dereferences Instance; a constructor
      // call needs no existing object.
      if (Name == "CREATE") {
        auto User = std::make_unique<TUser>();
        User->Destroyed = &UsersDestroyed;
        return TValue::Owned(std::move(User), &Class);
      }
      auto& User = TScriptClass::Cast<TUser>(*Instance);
      if (Name == "SETPASSWORD") {
        // The prefix makes the call visible in the result: SetPassword('abc') leaves "hash:abc" in
        // Password.
        User.Password = "hash:" + Args[0].AsString();
        return TValue(true);
      }
      if (Name == "CLONE") {
        auto Copy = std::make_unique<TUser>();
        Copy->Username = Args[0].AsString();
        // The stored text is copied as it stands. Going through SetPassword again would add a
        // second prefix.
        Copy->Password = User.Password;
        Copy->Destroyed = &UsersDestroyed;
        // Ownership of the copy passes to the returned value, as in Create, but the class argument
        // is null here where Create passes its class.
        return TValue::Owned(std::move(Copy), nullptr);
      }
      // Of the registered methods only Destroy gets this far. Nothing is deleted here; the counter
      // moves only when ~TUser runs.
      return TValue(int64_t{0});
    };
    Script.AddClass<TUser>("TUser", "TPersistent")
        .AddMethod("constructor Create", CallUserMethod)
        .AddMethod("destructor Destroy", CallUserMethod)
        .AddMethod("function SetPassword(const Password: string): boolean", CallUserMethod)
        .AddMethod("function Clone(newuname: string): TUser", CallUserMethod)
        .AddProperty("Username", "string", [](platform::TObject& I, TArgs) {
          return TValue(TScriptClass::Cast<TUser>(I).Username);
        })
        .AddProperty("Password", "string", [](platform::TObject& I, TArgs) {
          return TValue(TScriptClass::Cast<TUser>(I).Password);
        });
    Script.AddObject("Session", &Session);
    // Args follows the order of the declared parameters, and a var parameter is set by writing to
    // its slot. For HttpGet, slot 0 is the URL, 1 and 2 are the results and 3 is the timeout.
    const TFunctionHandler CallMethod = [this](const std::string& Name, TArgs Args) -> TValue {
      if (Name == "ADDTOLOG") {
        Log.push_back(Args[0].AsString());
        return TValue();
      }
      if (Name == "HTTPGET") {
        // An empty URL returns before slots 1 and 2 are written, so the handler leaves both var
        // arguments as they came in.
        if (Args[0].AsString().empty()) return TValue(false);
        Args[1] = TValue(int64_t{200});
        // With URL 'u' and the declared default timeout, the response is "body of u in 5000 ms"
        // and the result code is 200.
        Args[2] = TValue("body of " + Args[0].AsString() + " in " + std::to_string(Args[3].AsInteger()) + " ms");
        return TValue(true);
      }
      // This is a plain C++ exception and not an EScriptError, so it tests how a failure in host
      // code passes through the interpreter.
      if (Name == "FAILHARD") throw std::runtime_error("host failure");
      return TValue();
    };
    Script.AddMethod("procedure AddToLog(S: string)", CallMethod);
    Script.AddMethod(
        "function HttpGet(URL: string; var ResultCode: integer; var Response: Variant; Timeout:integer = 5000): Boolean",
        CallMethod);
    Script.AddMethod("procedure FailHard", CallMethod);
  }
};

// Runs a program whose result is its global variable R (as text), or the error it gave with
// its position.
inline std::string RunProgram(const std::string& Text, THost& Host, std::string_view Language = "PascalScript") {
  // The script is new for each call, but the host is the caller's, so its log, session and counter
  // carry over between calls. Compiling as a separate step lets the result tell a compile error
  // from a run-time one.
  TScript Script;
  Host.Register(Script);
  Script.SetSyntaxType(Language);
  Script.Lines().SetText(Text);
  if (!Script.Compile()) return "compile error: " + Script.ErrorMsg() + " at " + Script.ErrorPos();
  try {
    Script.Execute();
  } catch (const EScriptError& E) {
    return "run-time error: " + E.Message() + " at " + E.Pos().Text();
  }
  return Script.Variable("R").AsString();
}

// A program of a case table and what it gives.
struct TCase {
  const char* Name;
  const char* Program;
  const char* Expected;
};

// A case's name as a test name.
inline std::string CaseName(const TCase& Case) {
  std::string Name = Case.Name;
  // GoogleTest accepts only letters, digits and underscores here, so "a+b c" becomes "a_b_c".
  // Names that differ only in punctuation end up equal, and GoogleTest refuses duplicates. The
  // cast is needed because isalnum is undefined for negative char values.
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name;
}

}  // namespace corvane::script::testing
