// The executable tree that every front end builds: expressions that evaluate to values and
// statements that run, with variables already resolved to slots of the routine's frame or of
// the program. Front ends parse; the tree is the one runtime of all languages.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/script/Registry.h"
#include "platform/script/Runtime.h"
#include "platform/script/Types.h"
#include "platform/script/Value.h"

namespace corvane::script {

class TExpr {
public:
  explicit TExpr(TSourcePos Pos) : Pos(Pos) {}
  virtual ~TExpr() = default;
  TExpr(const TExpr&) = delete;
  TExpr& operator=(const TExpr&) = delete;

  virtual TValue Eval(TExecContext& C) const = 0;
  // Variables, elements and properties take a value; other expressions are not assignable.
  virtual bool IsAssignable() const { return false; }
  virtual void Store(TExecContext& C, TValue Value) const;

  TSourcePos Pos;
};
using TExprPtr = std::unique_ptr<TExpr>;
using TExprList = std::vector<TExprPtr>;

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

class TStmt {
public:
  explicit TStmt(TSourcePos Pos) : Pos(Pos) {}
  virtual ~TStmt() = default;
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;

  virtual TFlow Exec(TExecContext& C) const = 0;

  TSourcePos Pos;
};
using TStmtPtr = std::unique_ptr<TStmt>;

// Runs a statement, giving an error that arises in it the statement's position when it has
// none yet (the innermost statement names the place).
inline TFlow Run(const TStmt& S, TExecContext& C) {
  try {
    return S.Exec(C);
  } catch (EScriptError& E) {
    if (!E.Pos().Known()) E.SetPos(S.Pos);
    throw;
  } catch (const std::bad_alloc&) {
    OutOfMemory(S.Pos);
  }
}

// Whether a condition holds: a Boolean as it is, another value by the Variant rules (front ends
// of languages that take any value as a condition wrap it in TUnaryOp::Truth).
inline bool ConditionHolds(const TValue& Value) { return Value.IsBoolean() ? Value.Bool() : Value.AsBoolean(); }

// A script's own procedure or function. Frame slots: parameters first, then the result (for
// functions), then locals.
struct TRoutine {
  std::string Name;
  TSourcePos Pos;
  int32_t Level = 1;  // 1: the program's; 2: declared in a routine of level 1; ...
  std::vector<TParam> Params;
  std::vector<TTypeInfo> ParamTypes;
  TTypeInfo ResultType;
  int32_t ResultSlot = -1;
  std::vector<TTypeInfo> SlotTypes;  // every slot of the frame
  TStmtPtr Body;                     // null until the body is compiled (forward declarations)
  bool HasHeading = false;           // parameters and result are known
  size_t RequiredCount() const;
};

struct TProgram {
  std::vector<TTypeInfo> GlobalTypes;
  std::vector<std::string> GlobalNames;
  // Registered variables and objects, held in global slots while the script runs.
  std::vector<std::pair<int32_t, const TRegistryEntry*>> Bindings;
  // Constants and initialised variables, in declaration order.
  std::vector<std::pair<int32_t, TExprPtr>> Initializers;
  std::vector<std::unique_ptr<TRoutine>> Routines;
  TStmtPtr Main;
};

// ---- expressions -------------------------------------------------------------------------

class TConstantExpr : public TExpr {
public:
  TConstantExpr(TSourcePos Pos, TValue Value) : TExpr(Pos), Value(std::move(Value)) {}
  TValue Eval(TExecContext&) const override { return Value; }
  TValue Value;
};

// A variable in a slot of the routine's frame (Local; Up frames out for a variable of an
// enclosing routine) or of the program; stores convert to the declared kind.
class TVariableExpr : public TExpr {
public:
  TVariableExpr(TSourcePos Pos, bool Local, int32_t Slot, TTypeKind Kind, bool ReadOnly = false, int32_t Up = 0)
      : TExpr(Pos), Local(Local), Slot(Slot), Kind(Kind), ReadOnly(ReadOnly), Up(Up) {}
  TValue Eval(TExecContext& C) const override { return Ref(C); }
  bool IsAssignable() const override { return !ReadOnly; }
  void Store(TExecContext& C, TValue Value) const override;
  TValue& Ref(TExecContext& C) const {
    return (Local ? (Up == 0 ? C.Locals : C.OuterFrame(Up)->Locals) : C.Globals)[Slot];
  }

  bool Local;
  int32_t Slot;
  TTypeKind Kind;
  bool ReadOnly;
  int32_t Up;
};

class TBinaryExpr : public TExpr {
public:
  TBinaryExpr(TSourcePos Pos, TBinaryOp Op, TExprPtr Left, TExprPtr Right)
      : TExpr(Pos), Op(Op), Left(std::move(Left)), Right(std::move(Right)) {}
  TValue Eval(TExecContext& C) const override;
  TBinaryOp Op;
  TExprPtr Left, Right;
};

// "and" / "or": short-circuit when the left operand is a Boolean, bitwise otherwise. Truthy
// (the C family's && and ||): operands count by IsTruthy, always short-circuit, and the
// result is a Boolean.
class TLogicalExpr : public TExpr {
public:
  TLogicalExpr(TSourcePos Pos, bool IsAnd, TExprPtr Left, TExprPtr Right, bool Truthy = false)
      : TExpr(Pos), IsAnd(IsAnd), Truthy(Truthy), Left(std::move(Left)), Right(std::move(Right)) {}
  TValue Eval(TExecContext& C) const override;
  bool IsAnd;
  bool Truthy;
  TExprPtr Left, Right;
};

// Condition ? Then : Else
class TConditionalExpr : public TExpr {
public:
  TConditionalExpr(TSourcePos Pos, TExprPtr Condition, TExprPtr Then, TExprPtr Else)
      : TExpr(Pos), Condition(std::move(Condition)), Then(std::move(Then)), Else(std::move(Else)) {}
  TValue Eval(TExecContext& C) const override;
  TExprPtr Condition, Then, Else;
};

// ++X, --X (the new value) and X++, X-- (the old value) inside an expression.
class TIncrementExpr : public TExpr {
public:
  TIncrementExpr(TSourcePos Pos, TExprPtr Target, bool Decrement, bool Postfix)
      : TExpr(Pos), Target(std::move(Target)), Decrement(Decrement), Postfix(Postfix) {}
  TValue Eval(TExecContext& C) const override;
  TExprPtr Target;
  bool Decrement, Postfix;
};

// [a, b, c]: a new array of the values, indexed from 0.
class TArrayExpr : public TExpr {
public:
  TArrayExpr(TSourcePos Pos, TExprList Items) : TExpr(Pos), Items(std::move(Items)) {}
  TValue Eval(TExecContext& C) const override;
  TExprList Items;
};

class TUnaryExpr : public TExpr {
public:
  TUnaryExpr(TSourcePos Pos, TUnaryOp Op, TExprPtr Operand) : TExpr(Pos), Op(Op), Operand(std::move(Operand)) {}
  TValue Eval(TExecContext& C) const override { return UnaryOperation(Op, Operand->Eval(C)); }
  TUnaryOp Op;
  TExprPtr Operand;
};

// One element of a set constructor: a value, or a range Low..High.
struct TSetElement {
  TExprPtr Low, High;
};

// "X in [a, b..c]": no set is built.
class TInSetExpr : public TExpr {
public:
  TInSetExpr(TSourcePos Pos, TExprPtr Value, std::vector<TSetElement> Elements)
      : TExpr(Pos), Value(std::move(Value)), Elements(std::move(Elements)) {}
  TValue Eval(TExecContext& C) const override;
  TExprPtr Value;
  std::vector<TSetElement> Elements;
};

// "X in S" for a set value or array.
class TInValueExpr : public TExpr {
public:
  TInValueExpr(TSourcePos Pos, TExprPtr Value, TExprPtr Set) : TExpr(Pos), Value(std::move(Value)), Set(std::move(Set)) {}
  TValue Eval(TExecContext& C) const override;
  TExprPtr Value, Set;
};

// "[a, b..c]" as a value: an array of the members (sets are small).
class TSetValueExpr : public TExpr {
public:
  TSetValueExpr(TSourcePos Pos, std::vector<TSetElement> Elements) : TExpr(Pos), Elements(std::move(Elements)) {}
  TValue Eval(TExecContext& C) const override;
  std::vector<TSetElement> Elements;
};

// A call of a script routine. ParentUp finds the frame of the routine the callee is declared
// in: -1 for a routine of the program, 0 for the caller itself, N for the caller's N-th
// enclosing frame.
class TCallExpr : public TExpr {
public:
  TCallExpr(TSourcePos Pos, const TRoutine& Routine, TExprList Args, int32_t ParentUp = -1)
      : TExpr(Pos), Routine(Routine), Args(std::move(Args)), ParentUp(ParentUp) {}
  TValue Eval(TExecContext& C) const override;
  const TRoutine& Routine;
  TExprList Args;
  int32_t ParentUp;
};

// Record.Field of a record whose type the compiler knows. A field of a record not yet made (an
// element of a grown array, an empty Variant) reads as its starting value; storing into it
// makes the record.
class TFieldExpr : public TExpr {
public:
  TFieldExpr(TSourcePos Pos, TExprPtr Record, std::shared_ptr<const TRecordType> Type, int32_t Index)
      : TExpr(Pos), Record(std::move(Record)), Type(std::move(Type)), Index(Index) {}
  TValue Eval(TExecContext& C) const override;
  bool IsAssignable() const override { return Record->IsAssignable(); }
  void Store(TExecContext& C, TValue Value) const override;
  const TTypeInfo& FieldType() const { return Type->Fields[static_cast<size_t>(Index)].Type; }
  TExprPtr Record;
  std::shared_ptr<const TRecordType> Type;
  int32_t Index;
};

// A call of a registered function.
class TNativeCallExpr : public TExpr {
public:
  TNativeCallExpr(TSourcePos Pos, const TScriptFunction& Function, TExprList Args)
      : TExpr(Pos), Function(Function), Args(std::move(Args)) {}
  TValue Eval(TExecContext& C) const override;
  const TScriptFunction& Function;
  TExprList Args;
};

// What the arguments after a member's name are: a method's arguments, "[...]" indexes, or
// (BasicScript, where one pair of parentheses serves both) whichever the member takes.
enum class TMemberArgs : uint8_t { Call, Index, CallOrIndex };

// Object.Name, Object.Name(Args) or Object.Name[Indexes]: a property, an indexed property or
// a method, found by name on the object's class when it runs.
class TMemberExpr : public TExpr {
public:
  TMemberExpr(TSourcePos Pos, TExprPtr Object, std::string Name, bool CaseSensitive, TExprList Args,
              TMemberArgs ArgStyle, int32_t StringBase);
  TValue Eval(TExecContext& C) const override;
  bool IsAssignable() const override { return true; }
  void Store(TExecContext& C, TValue Value) const override;

  TExprPtr Object;
  std::string Name, UpperName;
  bool CaseSensitive;
  TExprList Args;
  TMemberArgs ArgStyle;
  int32_t StringBase;

private:
  struct TMember {
    const TScriptProperty* Property = nullptr;
    const TScriptMethod* Method = nullptr;
  };
  TMember Resolve(const TScriptClass& Class) const;
  TObject& Target(TExecContext& C, TValue& Holder, const TScriptClass*& Class) const;
  mutable const TScriptClass* FCachedClass = nullptr;
  mutable TMember FCached;
};

// ClassName.Method(Args): constructors and class methods.
class TClassCallExpr : public TExpr {
public:
  TClassCallExpr(TSourcePos Pos, const TScriptClass& Class, const TScriptMethod& Method, TExprList Args)
      : TExpr(Pos), Class(Class), Method(Method), Args(std::move(Args)) {}
  TValue Eval(TExecContext& C) const override;
  const TScriptClass& Class;
  const TScriptMethod& Method;
  TExprList Args;
};

// Base[Indexes]: a character of a string (counted from StringBase), an array element, or the
// object's default indexed property.
class TIndexExpr : public TExpr {
public:
  TIndexExpr(TSourcePos Pos, TExprPtr Base, TExprList Indexes, int32_t StringBase)
      : TExpr(Pos),
        Base(std::move(Base)),
        Indexes(std::move(Indexes)),
        StringBase(StringBase),
        BaseVariable(dynamic_cast<const TVariableExpr*>(this->Base.get())) {}
  TValue Eval(TExecContext& C) const override;
  bool IsAssignable() const override { return true; }
  void Store(TExecContext& C, TValue Value) const override;
  TExprPtr Base;
  TExprList Indexes;
  int32_t StringBase;
  const TVariableExpr* BaseVariable;  // a variable's string or array is indexed in place
};

// TypeName(X): a conversion to a built-in type, or a checked class cast.
class TCastExpr : public TExpr {
public:
  TCastExpr(TSourcePos Pos, TTypeInfo Type, TExprPtr Operand) : TExpr(Pos), Type(std::move(Type)), Operand(std::move(Operand)) {}
  TValue Eval(TExecContext& C) const override;
  TTypeInfo Type;
  TExprPtr Operand;
};

// X is ClassName
class TIsExpr : public TExpr {
public:
  TIsExpr(TSourcePos Pos, TExprPtr Operand, const TScriptClass& Class) : TExpr(Pos), Operand(std::move(Operand)), Class(Class) {}
  TValue Eval(TExecContext& C) const override;
  TExprPtr Operand;
  const TScriptClass& Class;
};

// ---- statements --------------------------------------------------------------------------

class TBlockStmt : public TStmt {
public:
  explicit TBlockStmt(TSourcePos Pos) : TStmt(Pos) {}
  TFlow Exec(TExecContext& C) const override;
  std::vector<TStmtPtr> Statements;
};

class TExprStmt : public TStmt {
public:
  TExprStmt(TSourcePos Pos, TExprPtr Expr) : TStmt(Pos), Expr(std::move(Expr)) {}
  TFlow Exec(TExecContext& C) const override {
    Expr->Eval(C);
    return TFlow::Normal;
  }
  TExprPtr Expr;
};

class TAssignStmt : public TStmt {
public:
  TAssignStmt(TSourcePos Pos, TExprPtr Target, TExprPtr Value) : TStmt(Pos), Target(std::move(Target)), Value(std::move(Value)) {}
  TFlow Exec(TExecContext& C) const override {
    Target->Store(C, Value->Eval(C));
    return TFlow::Normal;
  }
  TExprPtr Target, Value;
};

// S := S + X (Op: Add, AddOrConcat or Concat) on a string variable appends in place
// (amortised constant time).
class TAppendStmt : public TStmt {
public:
  TAppendStmt(TSourcePos Pos, std::unique_ptr<TVariableExpr> Target, TExprPtr Value, TBinaryOp Op)
      : TStmt(Pos), Target(std::move(Target)), Value(std::move(Value)), Op(Op) {}
  TFlow Exec(TExecContext& C) const override;
  std::unique_ptr<TVariableExpr> Target;
  TExprPtr Value;
  TBinaryOp Op;
};

// Inc / Dec, X += N and the other X op= N forms: Target := Target Op Value.
class TCompoundAssignStmt : public TStmt {
public:
  TCompoundAssignStmt(TSourcePos Pos, TExprPtr Target, TBinaryOp Op, TExprPtr Value)
      : TStmt(Pos), Target(std::move(Target)), Op(Op), Value(std::move(Value)) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Target;
  TBinaryOp Op;
  TExprPtr Value;  // null: 1
};

class TIfStmt : public TStmt {
public:
  TIfStmt(TSourcePos Pos, TExprPtr Condition, TStmtPtr Then, TStmtPtr Else)
      : TStmt(Pos), Condition(std::move(Condition)), Then(std::move(Then)), Else(std::move(Else)) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Condition;
  TStmtPtr Then, Else;  // either may be null
};

// while (Condition) Body, or (TestAfter) repeat Body until / do Body while: the loop goes on
// while the condition equals Continue.
class TLoopStmt : public TStmt {
public:
  TLoopStmt(TSourcePos Pos, TExprPtr Condition, TStmtPtr Body, bool TestAfter, bool ContinueWhen)
      : TStmt(Pos), Condition(std::move(Condition)), Body(std::move(Body)), TestAfter(TestAfter), ContinueWhen(ContinueWhen) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Condition;
  TStmtPtr Body;
  bool TestAfter;
  bool ContinueWhen;
};

// for Var := From to/downto To do Body, and For Var = From To To Step N: integer bounds and
// step evaluated once.
class TForStmt : public TStmt {
public:
  TForStmt(TSourcePos Pos, TExprPtr Variable, TExprPtr From, TExprPtr To, bool Down, TStmtPtr Body,
           TExprPtr Step = nullptr)
      : TStmt(Pos),
        Variable(std::move(Variable)),
        From(std::move(From)),
        To(std::move(To)),
        Step(std::move(Step)),
        Down(Down),
        Body(std::move(Body)) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Variable, From, To;
  TExprPtr Step;  // null: 1, or -1 when Down
  bool Down;
  TStmtPtr Body;
};

// for (Key in Collection) Body: the keys of a string (from StringBase), of an array (its
// bounds) or of an object with a Count (0 to Count - 1), taken once before the first pass.
class TForInStmt : public TStmt {
public:
  TForInStmt(TSourcePos Pos, TExprPtr Variable, TExprPtr Collection, TStmtPtr Body, int32_t StringBase)
      : TStmt(Pos), Variable(std::move(Variable)), Collection(std::move(Collection)), Body(std::move(Body)), StringBase(StringBase) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Variable, Collection;
  TStmtPtr Body;
  int32_t StringBase;
};

// A general loop: Init; while Condition: Body; Step (the C family's for).
class TGeneralForStmt : public TStmt {
public:
  TGeneralForStmt(TSourcePos Pos, TStmtPtr Init, TExprPtr Condition, TStmtPtr Step, TStmtPtr Body)
      : TStmt(Pos), Init(std::move(Init)), Condition(std::move(Condition)), Step(std::move(Step)), Body(std::move(Body)) {}
  TFlow Exec(TExecContext& C) const override;
  TStmtPtr Init;
  TExprPtr Condition;  // null: always
  TStmtPtr Step, Body;
};

struct TCaseBranch {
  std::vector<TSetElement> Labels;
  TStmtPtr Body;
};

// case / Select Case: the first branch with a matching label runs, else Else. FallThrough
// (the C family's switch): the branches run from the matching one (or from the default, the
// branch without labels) on, until a break.
class TCaseStmt : public TStmt {
public:
  TCaseStmt(TSourcePos Pos, TExprPtr Selector, bool FallThrough = false)
      : TStmt(Pos), Selector(std::move(Selector)), FallThrough(FallThrough) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Selector;
  std::vector<TCaseBranch> Branches;
  TStmtPtr Else;
  bool FallThrough;

private:
  TFlow RunFrom(TExecContext& C, size_t First) const;
};

struct TExceptHandler {
  const TScriptClass* Class = nullptr;  // null: every exception
  std::unique_ptr<TVariableExpr> Variable;  // receives the exception object; may be null
  TStmtPtr Body;
};

class TTryExceptStmt : public TStmt {
public:
  TTryExceptStmt(TSourcePos Pos, TStmtPtr Body) : TStmt(Pos), Body(std::move(Body)) {}
  TFlow Exec(TExecContext& C) const override;
  TStmtPtr Body;
  std::vector<TExceptHandler> Handlers;
  TStmtPtr Else;  // when no handler matches (null: raise again)
};

class TTryFinallyStmt : public TStmt {
public:
  TTryFinallyStmt(TSourcePos Pos, TStmtPtr Body, TStmtPtr Finally)
      : TStmt(Pos), Body(std::move(Body)), Finally(std::move(Finally)) {}
  TFlow Exec(TExecContext& C) const override;
  TStmtPtr Body, Finally;
};

// raise X (an exception object, or any value as its message); with no X, the exception being
// handled again.
class TRaiseStmt : public TStmt {
public:
  TRaiseStmt(TSourcePos Pos, TExprPtr Value) : TStmt(Pos), Value(std::move(Value)) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Value;
};

// break, continue, exit; Value (exit / return with a value) is stored in Result first.
class TFlowStmt : public TStmt {
public:
  TFlowStmt(TSourcePos Pos, TFlow Flow, TExprPtr Value = nullptr, TExprPtr Result = nullptr)
      : TStmt(Pos), Flow(Flow), Value(std::move(Value)), Result(std::move(Result)) {}
  TFlow Exec(TExecContext& C) const override;
  TFlow Flow;
  TExprPtr Value, Result;
};

// Frees an object the script owns (delete / Free outside a member call).
class TFreeStmt : public TStmt {
public:
  TFreeStmt(TSourcePos Pos, TExprPtr Object) : TStmt(Pos), Object(std::move(Object)) {}
  TFlow Exec(TExecContext& C) const override;
  TExprPtr Object;
};

}  // namespace corvane::script
