// The arguments of a call to a host handler, on the run's argument stack: evaluated, completed
// with defaults, converted to the parameters' types, and afterwards written back into the
// script's variables for var parameters.
#pragma once

#include "platform/script/Tree.h"

namespace corvane::script {

class TArgumentFrame {
public:
  // Raises "Not enough actual parameters" / "Too many actual parameters" when the count does
  // not fit the signature.
  TArgumentFrame(TExecContext& C, const TSignature& Signature, const TExprList& Args);
  ~TArgumentFrame() { FContext.ArgStack.resize(FBase); }
  TArgumentFrame(const TArgumentFrame&) = delete;
  TArgumentFrame& operator=(const TArgumentFrame&) = delete;

  TArgs Args() { return TArgs(FContext.ArgStack.data() + FBase, FCount); }
  // Stores the var parameters' values into their argument expressions.
  void WriteBack();

private:
  TExecContext& FContext;
  const TSignature& FSignature;
  const TExprList& FExprs;
  size_t FBase;
  size_t FCount;
};

// Evaluates indexes onto the argument stack (popped when the frame goes).
class TIndexFrame {
public:
  TIndexFrame(TExecContext& C, const TExprList& Indexes);
  ~TIndexFrame() { FContext.ArgStack.resize(FBase); }
  TIndexFrame(const TIndexFrame&) = delete;
  TIndexFrame& operator=(const TIndexFrame&) = delete;
  TArgs Args() { return TArgs(FContext.ArgStack.data() + FBase, FContext.ArgStack.size() - FBase); }

private:
  TExecContext& FContext;
  size_t FBase;
};

// Reads Base[Indexes]: a string's character, an array element, an object's default property.
TValue ReadIndexed(TExecContext& C, const TValue& Base, TArgs Indexes, int32_t StringBase);
// Writes Base[Indexes] := Value; true when Base itself changed (a string) and must be stored.
bool WriteIndexed(TExecContext& C, TValue& Base, TArgs Indexes, TValue Value, int32_t StringBase);

// Calls a method of an object (Instance) or class (Instance null) with the given arguments.
TValue CallMethod(TExecContext& C, TObject* Instance, const TScriptClass& Class, const TScriptMethod& Method,
                  const TExprList& Args);

}  // namespace corvane::script
