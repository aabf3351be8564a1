/*
 * Takes a script from text to a finished run and keeps what the host reads afterwards. Compile
 * builds FProgram against the registry; Execute compiles if there is no program, fills the global
 * slots, runs the initializers and then the main block. The globals outlive the run so that
 * Variable can read them, and errors are recorded before they reach the host.
 */
#include "platform/script/Script.h"

#include "platform/script/Compiler.h"
#include "platform/script/Language.h"
#include "platform/script/Library.h"
#include "platform/script/Tree.h"

namespace corvane::script {

TScript::TScript() : FRegistry(std::make_unique<TScriptRegistry>(&GlobalUnit())) {}

TScript::~TScript() {
  // Objects the script still holds go before the registry that describes their classes.
  FGlobals.clear();
  FProgram.reset();
}

void TScript::Clear() {
  FGlobals.clear();
  FProgram.reset();
  FLines.Clear();
  FFileName.clear();
  FIncludeFolders.clear();
  FIncludedNames.clear();
  // References obtained from the old registry, such as a class returned by AddClass, end here. The
  // language and limits stay as set.
  FRegistry = std::make_unique<TScriptRegistry>(&GlobalUnit());
  // Execute does not lower this flag, so a Terminate made before a run stops it at its first step.
  FTerminated.store(false);
  FErrorMsg.clear();
  FErrorPos = TSourcePos();
}

void TScript::SetError(const EScriptError& Error) {
  FErrorMsg = Error.Message();
  FErrorPos = Error.Pos();
}

bool TScript::Compile() {
  FGlobals.clear();
  // Dropped before the language lookup, so a failed compile leaves no program and the next Execute
  // compiles again.
  FProgram.reset();
  FErrorMsg.clear();
  FErrorPos = TSourcePos();
  const TScriptLanguage* Language = FindLanguage(FSyntaxType);
  if (Language == nullptr) {
    FErrorMsg = "Unknown script language: " + FSyntaxType;
    return false;
  }
  TIncludes Includes(FFileName, FIncludeFolders);
  try {
    TCompiler Compiler(*FRegistry, Language->CaseSensitive, &Includes);
    Language->Compile(Compiler, FLines.Text());
    FProgram = Compiler.TakeProgram();
    FCaseSensitive = Language->CaseSensitive;
    FIncludedNames = Includes.Names();
    return true;
  } catch (const EScriptError& Error) {
    SetError(Error);
  } catch (const std::exception& Error) {
    FErrorMsg = Error.what();
  }
  FIncludedNames = Includes.Names();
  return false;
}

std::string TScript::ErrorPos() const {
  // File 0 is the main text and File 2 the second included name, hence the index File - 1.
  const auto File = static_cast<size_t>(FErrorPos.File);
  if (File == 0 || File > FIncludedNames.size() || !FErrorPos.Known()) return FErrorPos.Text();
  return FIncludedNames[File - 1] + ":" + FErrorPos.Text();
}

void TScript::Execute() {
  // An existing program is reused: text or registrations changed since then need an explicit
  // Compile.
  if (!FProgram && !Compile()) throw EScriptCompileError(FErrorMsg, FErrorPos);
  FErrorMsg.clear();
  FErrorPos = TSourcePos();
  // What an earlier run left is freed before this run's memory is counted.
  FGlobals.clear();
  // Declared outside the try blocks so that its memory budget still exists while a failed
  // allocation is translated.
  TExecContext Context(*FRegistry, FTerminated, FLimits);
  try {
    try {
      FGlobals.reserve(FProgram->GlobalTypes.size());
      for (const TTypeInfo& Type : FProgram->GlobalTypes) FGlobals.push_back(DefaultValue(Type));
      for (const auto& [Slot, Entry] : FProgram->Bindings) FGlobals[static_cast<size_t>(Slot)] = Entry->Value;
      // Taken once all slots are filled; growing FGlobals later would leave this pointer dangling.
      Context.Globals = FGlobals.data();
      for (const auto& [Slot, Init] : FProgram->Initializers) {
        try {
          TValue Value = Init->Eval(Context);
          Coerce(FProgram->GlobalTypes[static_cast<size_t>(Slot)], Value);
          FGlobals[static_cast<size_t>(Slot)] = std::move(Value);
        } catch (EScriptError& Error) {
          // A position set closer to the failure is kept; the initializer's own is only the
          // fallback.
          if (!Error.Pos().Known()) Error.SetPos(Init->Pos);
          throw;
        }
      }
      Run(*FProgram->Main, Context);
    } catch (...) {
      RethrowAsScriptError();
    }
  } catch (const EScriptError& Error) {
    SetError(Error);
    throw;
  }
}

TValue TScript::Variable(std::string_view Name) const {
  if (FProgram) {
    const std::string Key = FCaseSensitive ? std::string(Name) : UpperCaseAscii(Name);
    for (size_t I = 0; I < FProgram->GlobalNames.size(); ++I) {
      const std::string& Declared = FProgram->GlobalNames[I];
      // Before a run FGlobals is empty, so the size test lets the search fall through to the
      // registered value.
      if ((FCaseSensitive ? Declared : UpperCaseAscii(Declared)) == Key && I < FGlobals.size()) return FGlobals[I];
    }
  }
  const TRegistryEntry* Entry = FRegistry->Find(Name, false);
  return Entry != nullptr && Entry->Kind == TEntryKind::Variable ? Entry->Value : TValue();
}

}  // namespace corvane::script
