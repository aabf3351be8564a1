// What every front end's parser shares: the token cursor with the language's case rule for
// keywords, the error texts, the nesting bound, names resolved into nodes (variables,
// constants, calls, constructors, casts, members, indexes), argument checks, constant
// folding and the in-place string append.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Compiler.h"
#include "platform/script/Lexer.h"
#include "platform/script/Tree.h"

namespace corvane::script {

class TParser {
protected:
  TParser(TCompiler& Compiler, std::vector<TToken> Tokens, int32_t StringBase);
  virtual ~TParser() = default;
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // ---- tokens ----
  const TToken& Peek(size_t Ahead = 0) const { return Tokens[std::min(At + Ahead, Tokens.size() - 1)]; }
  const TToken& Next();
  // Keywords: case-sensitive languages give them as written, the others in upper case.
  bool IsWord(const TToken& T, std::string_view Word) const;
  bool AcceptWord(std::string_view Word);
  void ExpectWord(std::string_view Word);
  bool AcceptSymbol(std::string_view Symbol);
  void ExpectSymbol(std::string_view Symbol);
  // " but identifier 'X' found" and the like, for "... expected" errors.
  std::string Found() const;
  // A name that is not a reserved word.
  const TToken& Identifier();
  virtual bool IsReserved(const TToken& T) const = 0;
  [[noreturn]] static void Fail(const std::string& Message, TSourcePos Pos) { TCompiler::Fail(Message, Pos); }

  // Bounds how deeply statements and expressions nest, so hostile text cannot exhaust the stack.
  struct TNest {
    explicit TNest(TParser& P);
    ~TNest() { --P.Nesting; }
    TNest(const TNest&) = delete;
    TNest& operator=(const TNest&) = delete;
    TParser& P;
  };

  // ---- include directives ----
  // The file name of a directive: a string constant.
  const TToken& FileName();
  // Compiles the file that a directive names with Compile(Text, File), a parser of the language
  // over the file's text, and gives what the file's main part does; null when the file was
  // included before.
  template <class F>
  TStmtPtr IncludeFile(const TToken& Name, F Compile) {
    std::optional<TIncludes::TSource> Source = C.Includes().Open(Name.Text, Name.Pos);
    if (!Source) return nullptr;
    TStmtPtr Main = Compile(std::string_view(Source->Text), Source->File);
    C.Includes().Close();
    return Main;
  }
  [[noreturn]] static void IncludeNotFirst(TSourcePos Pos) {
    Fail("Include directives must come before the script's declarations and statements", Pos);
  }

  // ---- names and postfix forms ----
  virtual TExprPtr Expression() = 0;
  // The node a name stands for, with what follows it (calls, members, indexes).
  TExprPtr Designator();
  // .Name, [Indexes] and (in languages that index with parentheses) (Indexes) after E.
  TExprPtr Postfix(TExprPtr E);
  // A number, a string or a parenthesised expression, with what follows it; null when the next
  // token starts none of them. Fails at the end of the text.
  TExprPtr LiteralOrParenthesised();
  // The arguments after a routine's or function's name: "(...)" or none.
  virtual TExprList CallArguments();
  // The arguments after a member's name and what they are.
  virtual TExprList MemberArguments(TMemberArgs& Style);
  // Inside function F, F names its result (PascalScript, BasicScript).
  virtual bool ResultByName() const { return false; }
  // A[I] only (false), or also A(I) (BasicScript).
  virtual bool ParenthesesIndex() const { return false; }
  TExprList Arguments(std::string_view Close);
  // Checks a call's argument count and that var parameters get variables.
  void CheckArguments(const std::vector<TParam>& Params, size_t Required, const TExprList& Args,
                      const std::string& Name, TSourcePos Pos) const;
  // ClassName.Create(...) or new ClassName(...): the class's constructor of that name.
  TExprPtr ConstructorCall(TSourcePos Pos, const TScriptClass& Class, const TToken& Name, TExprList Args);
  // new ClassName(...): the class's constructor Create.
  TExprPtr NewObject(TSourcePos Pos, const TScriptClass& Class, TSourcePos NamePos, TExprList Args);
  TExprPtr Member(TSourcePos Pos, TExprPtr Object, const std::string& Name);

  // ---- trees ----
  static bool IsCallNode(const TExpr& E);
  // Folds an operator on constants into a constant (errors are left for the run to report).
  static TExprPtr Fold(TExprPtr Node);
  static TExprPtr FoldLogical(std::unique_ptr<TLogicalExpr> Node);
  // Target := Value, appending in place when it is V := V + X on a string variable.
  static TStmtPtr MakeAssignment(TSourcePos Pos, TExprPtr Target, TExprPtr Value);
  // Target op= Value (Value null: 1), appending in place for a string variable.
  static TStmtPtr MakeCompoundAssignment(TSourcePos Pos, TExprPtr Target, TBinaryOp Op, TExprPtr Value);
  // Declares a routine with its heading. A routine declared before (forward, a prototype, the
  // first pass that lets calls precede definitions) must get the same heading again, since
  // calls compiled against the first one are already in the tree.
  TRoutine& DeclareRoutine(const std::string& Name, TSourcePos Pos, std::vector<TParam> Params,
                           std::vector<TTypeInfo> ParamTypes, TTypeInfo ResultType, bool IsFunction);
  // A declared routine's frame: parameters first, then the result (named ResultName, or
  // hidden when that is empty).
  void OpenRoutine(TRoutine& Routine, TSourcePos Pos, std::string_view ResultName);
  // Fails for a routine declared but never given a body.
  void CheckRoutinesDefined() const;
  // Runs Body with At moved to First and puts At back afterwards, whatever happens.
  template <class F>
  void LookAhead(size_t First, F Body) {
    const size_t Saved = At;
    At = First;
    try {
      Body();
    } catch (...) {
      At = Saved;
      throw;
    }
    At = Saved;
  }

  static TTypeInfo ObjectType(const TScriptClass& Class);
  static TTypeInfo ArrayType(int64_t Low, int64_t Count, TTypeInfo Element);

  TCompiler& C;
  std::vector<TToken> Tokens;
  size_t At = 0;
  int Nesting = 0;
  int32_t StringBase;
};

}  // namespace corvane::script
