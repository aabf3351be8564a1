// Execution of statements: control flow, loops, exceptions.
#include "platform/script/Tree.h"

namespace corvane::script {

// A flow other than Normal ends the block at once and goes up unchanged, so the statements after
// it are skipped and an enclosing loop or case decides what it means.
TFlow TBlockStmt::Exec(TExecContext& C) const {
  for (const TStmtPtr& S : Statements) {
    const TFlow Flow = Run(*S, C);
    if (Flow != TFlow::Normal) return Flow;
  }
  return TFlow::Normal;
}

TFlow TAppendStmt::Exec(TExecContext& C) const {
  // The value is evaluated before the reference is taken, so anything its evaluation does to the
  // target has already happened when Text is bound.
  TValue Tail = Value->Eval(C);
  TValue& Text = Target->Ref(C);
  // Add joins two strings only; AddOrConcat and Concat join a string with anything.
  if (Text.IsString() && (Tail.IsString() || Op != TBinaryOp::Add)) {
    if (!Tail.IsString()) Tail = TValue(Tail.AsString());
    CheckStringLength(Text.Str().size() + Tail.Str().size());
    Text.Str() += Tail.Str();
  } else {
    Target->Store(C, BinaryOperation(Op, Text, Tail));
  }
  return TFlow::Normal;
}

TFlow TCompoundAssignStmt::Exec(TExecContext& C) const {
  TValue Step = Value ? Value->Eval(C) : TValue(int64_t{1});
  TValue Current = Target->Eval(C);
  const bool Sum = Op == TBinaryOp::Add || Op == TBinaryOp::AddOrConcat;
  if (Current.IsInteger() && Step.IsInteger() && (Sum || Op == TBinaryOp::Subtract)) {
    // Unsigned arithmetic wraps where signed overflow would be undefined: 9223372036854775807 plus
    // 1 gives -9223372036854775808. BinaryOperation gives the same result for two integers, so the
    // two places must change together.
    const auto A = static_cast<uint64_t>(Current.Int()), B = static_cast<uint64_t>(Step.Int());
    Target->Store(C, TValue(static_cast<int64_t>(Sum ? A + B : A - B)));
  } else {
    Target->Store(C, BinaryOperation(Op, Current, Step));
  }
  return TFlow::Normal;
}

TFlow TIfStmt::Exec(TExecContext& C) const {
  const TStmt* Branch = ConditionHolds(Condition->Eval(C)) ? Then.get() : Else.get();
  return Branch != nullptr ? Run(*Branch, C) : TFlow::Normal;
}

// The loop goes on while the condition equals ContinueWhen. TestAfter moves the test behind the
// body, which then runs at least once; with ContinueWhen false that makes a repeat-until loop.
TFlow TLoopStmt::Exec(TExecContext& C) const {
  for (;;) {
    C.Tick();
    if (!TestAfter && ConditionHolds(Condition->Eval(C)) != ContinueWhen) return TFlow::Normal;
    if (Body) {
      const TFlow Flow = Run(*Body, C);
      if (Flow == TFlow::Break) return TFlow::Normal;
      if (Flow == TFlow::Exit) return Flow;
    }
    if (TestAfter && ConditionHolds(Condition->Eval(C)) != ContinueWhen) return TFlow::Normal;
  }
}

TFlow TForStmt::Exec(TExecContext& C) const {
  // Bounds and step are evaluated once, so the body cannot change the number of turns through
  // them. Fractions round half to even: a bound of 2.5 counts as 2.
  const int64_t First = From->Eval(C).AsInteger();
  const int64_t Last = To->Eval(C).AsInteger();
  const int64_t By = Step ? Step->Eval(C).AsInteger() : Down ? -1 : 1;
  if (By == 0) throw EScriptRuntimeError("For loop step is zero", "ERangeError");
  const bool Up = By > 0;
  if (Up ? First > Last : First < Last) return TFlow::Normal;
  // Distances in unsigned arithmetic: exact for any two 64-bit bounds.
  const uint64_t Stride = Up ? static_cast<uint64_t>(By) : 0 - static_cast<uint64_t>(By);
  for (int64_t I = First;;) {
    C.Tick();
    Variable->Store(C, TValue(I));
    if (Body) {
      const TFlow Flow = Run(*Body, C);
      if (Flow == TFlow::Break) return TFlow::Normal;
      if (Flow == TFlow::Exit) return Flow;
    }
    const uint64_t Left = Up ? static_cast<uint64_t>(Last) - static_cast<uint64_t>(I)
                             : static_cast<uint64_t>(I) - static_cast<uint64_t>(Last);
    if (Left < Stride) return TFlow::Normal;
    I = static_cast<int64_t>(static_cast<uint64_t>(I) + static_cast<uint64_t>(By));
  }
}

TFlow TForInStmt::Exec(TExecContext& C) const {
  // The variable receives indexes, not elements: an array with Low 5 and three items yields 5, 6
  // and 7. Count is read once, so growth during the loop adds no turns.
  const TValue Keys = Collection->Eval(C);
  int64_t First = 0, Count = 0;
  if (Keys.IsString()) {
    First = StringBase;
    Count = static_cast<int64_t>(Keys.Str().size());
  } else if (Keys.IsArray()) {
    First = Keys.Arr()->Low;
    Count = static_cast<int64_t>(Keys.Arr()->Items.size());
  } else if (Keys.IsObject() && Keys.AsObject() != nullptr && Keys.Obj()->Class() != nullptr &&
             Keys.Obj()->Class()->FindProperty("COUNT") != nullptr) {
    try {
      Count = Keys.Obj()->Class()->FindProperty("COUNT")->Get(*Keys.AsObject(), {}).AsInteger();
    } catch (...) {
      // Handlers in scripts catch EScriptRuntimeError only, so whatever else the property getter
      // throws is passed on for translation.
      RethrowAsScriptError();
    }
  } else {
    throw EScriptRuntimeError(std::string("A string, array or collection is required, not ") + Keys.KindName(),
                              "EScriptError");
  }
  for (int64_t I = 0; I < Count; ++I) {
    C.Tick();
    Variable->Store(C, TValue(First + I));
    if (Body) {
      const TFlow Flow = Run(*Body, C);
      if (Flow == TFlow::Break) return TFlow::Normal;
      if (Flow == TFlow::Exit) return Flow;
    }
  }
  return TFlow::Normal;
}

TFlow TGeneralForStmt::Exec(TExecContext& C) const {
  if (Init) Run(*Init, C);
  for (;;) {
    C.Tick();
    if (Condition && !ConditionHolds(Condition->Eval(C))) return TFlow::Normal;
    if (Body) {
      const TFlow Flow = Run(*Body, C);
      if (Flow == TFlow::Break) return TFlow::Normal;
      if (Flow == TFlow::Exit) return Flow;
    }
    // Any flow but Break and Exit still arrives here, so a turn cut short also advances the loop.
    if (Step) Run(*Step, C);
  }
}

namespace {

bool LabelMatches(TExecContext& C, const TValue& Value, const TCaseBranch& Branch) {
  for (const TSetElement& Label : Branch.Labels) {
    // Ranges include both ends: 3..5 matches 3 and 5. Labels are evaluated in order, and those
    // after the first match are not evaluated.
    const bool Match = Label.High ? CompareValues(Value, Label.Low->Eval(C)) >= 0 &&
                                        CompareValues(Value, Label.High->Eval(C)) <= 0
                                  : ValuesEqual(Value, Label.Low->Eval(C));
    if (Match) return true;
  }
  return false;
}

}  // namespace

TFlow TCaseStmt::Exec(TExecContext& C) const {
  const TValue Value = Selector->Eval(C);
  if (!FallThrough) {
    for (const TCaseBranch& Branch : Branches)
      if (LabelMatches(C, Value, Branch)) return Branch.Body ? Run(*Branch.Body, C) : TFlow::Normal;
    return Else ? Run(*Else, C) : TFlow::Normal;
  }
  size_t Default = Branches.size();
  for (size_t I = 0; I < Branches.size(); ++I) {
    // A branch without labels is the default. It is only noted here, because a later branch may
    // still match; if none does, execution starts at it and falls through to the branches below.
    // Without one, Default stays at Branches.size() and RunFrom runs nothing.
    if (Branches[I].Labels.empty()) Default = I;
    else if (LabelMatches(C, Value, Branches[I])) return RunFrom(C, I);
  }
  return RunFrom(C, Default);
}

TFlow TCaseStmt::RunFrom(TExecContext& C, size_t First) const {
  for (size_t I = First; I < Branches.size(); ++I) {
    if (!Branches[I].Body) continue;
    const TFlow Flow = Run(*Branches[I].Body, C);
    // Break ends the case itself here, whereas without FallThrough it is returned to the enclosing
    // loop.
    if (Flow == TFlow::Break) return TFlow::Normal;
    if (Flow != TFlow::Normal) return Flow;
  }
  return TFlow::Normal;
}

TFlow TTryExceptStmt::Exec(TExecContext& C) const {
  try {
    return Body ? Run(*Body, C) : TFlow::Normal;
  } catch (const EScriptRuntimeError& Error) {
    const TExceptHandler* Chosen = nullptr;
    const TScriptClass* Raised = C.Registry.FindClass(Error.ClassName());
    if (Raised == nullptr) Raised = C.Registry.FindClass("Exception");
    for (const TExceptHandler& Handler : Handlers) {
      // The first handler that fits wins, so a handler for a base class hides those for its
      // descendants further down. One without a class takes everything.
      if (Handler.Class == nullptr || (Raised != nullptr && Raised->InheritsFrom(*Handler.Class))) {
        Chosen = &Handler;
        break;
      }
    }
    if (Chosen == nullptr && !Else) throw;
    const TStmt* HandlerBody = Chosen != nullptr ? Chosen->Body.get() : Else.get();
    // Handling is a stack: a raise without a value repeats its top entry. Pop removes the entry
    // however the handler ends, by flow or by a new exception, so that nested handlers uncover the
    // outer error again.
    C.Handling.push_back(Error);
    struct TPop {
      TExecContext& C;
      ~TPop() { C.Handling.pop_back(); }
    } Pop{C};
    if (Chosen != nullptr && Chosen->Variable) Chosen->Variable->Store(C, C.ExceptionObject(Error));
    return HandlerBody != nullptr ? Run(*HandlerBody, C) : TFlow::Normal;
  }
}

TFlow TTryFinallyStmt::Exec(TExecContext& C) const {
  TFlow Flow = TFlow::Normal;
  try {
    if (Body) Flow = Run(*Body, C);
  } catch (...) {
    // The flow of Finally is dropped here, so a Break or Exit in it does not stop the rethrow; an
    // exception from it replaces the one in flight.
    if (Finally) Run(*Finally, C);
    throw;
  }
  const TFlow After = Finally ? Run(*Finally, C) : TFlow::Normal;
  // A jump out of Finally overrides the one from the body: Exit in the body and Break in Finally
  // give Break.
  return After != TFlow::Normal ? After : Flow;
}

TFlow TRaiseStmt::Exec(TExecContext& C) const {
  if (!Value) {
    if (C.Handling.empty())
      throw EScriptRuntimeError("Re-raising an exception is only allowed in an exception handler", "EScriptError");
    throw EScriptRuntimeError(C.Handling.back());
  }
  TValue Raised = Value->Eval(C);
  if (!Raised.IsObject()) throw EScriptRuntimeError(Raised.AsString(), "Exception");
  TObject* Instance = Raised.AsObject();
  if (Instance == nullptr) throw EScriptRuntimeError("Access to a nil object (raise)", "EAccessViolation");
  const auto* Exception = dynamic_cast<const TScriptException*>(Instance);
  const TScriptClass* Class = Raised.Obj()->Class();
  EScriptRuntimeError Error(Exception != nullptr ? Exception->Message : std::string("Exception"),
                            Class != nullptr ? Class->Name() : std::string("Exception"));
  // Moving Raised into the error comes last, since the message and class name above are read
  // through it.
  Error.SetExceptionObject(std::move(Raised));
  throw Error;
}

TFlow TFlowStmt::Exec(TExecContext& C) const {
  if (Value) Result->Store(C, Value->Eval(C));
  return Flow;
}

TFlow TFreeStmt::Exec(TExecContext& C) const {
  const TValue Value = Object->Eval(C);
  if (Value.IsObject() && Value.Obj()) Value.Obj()->Free();
  return TFlow::Normal;
}

}  // namespace corvane::script
