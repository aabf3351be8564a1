// What JScript and C++Script share: braces, the C statements (if, while, do, for, switch with
// fall-through, break, continue, return, try with catch and finally, throw), the C operators
// with their precedence, ++ and --, compound assignment, ?: and array literals. Each language
// adds its declarations, function headings, catch clauses and literals. Functions may be
// called before the text defines them: a first pass declares every top-level function.
#pragma once

#include <string_view>

#include "platform/script/Parser.h"

namespace corvane::script {

class TCFamilyParser : public TParser {
public:
  void ParseProgram();
  // The include directives at the start, then the text's functions and statements; gives what
  // the main part does (what the included files' main parts do first).
  std::unique_ptr<TBlockStmt> Unit();

protected:
  TCFamilyParser(TCompiler& Compiler, std::string_view Source, const TLexerRules& Rules, int32_t File);

  // ---- what each language decides ----
  // Whether an include directive starts at the current token; reads it and gives the file
  // names it lists; the unit of an included file's text.
  virtual bool AtInclude() const = 0;
  virtual std::vector<const TToken*> IncludeDirective() = 0;
  virtual std::unique_ptr<TBlockStmt> IncludedUnit(std::string_view Text, int32_t File) = 0;
  // Whether a function definition starts at the current token, and its heading: parses it,
  // declares the routine and leaves the cursor at the body's "{" (or a prototype's ";").
  virtual bool AtFunction() const = 0;
  virtual TRoutine& FunctionHeading() = 0;
  // A declaration statement (its ";" is read by the caller); null when it does nothing.
  virtual bool AtDeclaration() const = 0;
  virtual TStmtPtr Declaration() = 0;
  // The catch clauses after a try block.
  virtual void CatchClauses(TTryExceptStmt& Try) = 0;
  // true, false and the null words; false for other tokens.
  virtual bool Literal(const TToken& T, TValue& Value) const = 0;
  // The operator of "/".
  virtual TBinaryOp DivideOp() const = 0;
  // Braces open a scope for the names declared inside (C++Script) or not (JScript).
  virtual bool BlockScopes() const = 0;
  // A statement of the language's own ("delete X"), or null.
  virtual TStmtPtr OwnStatement() { return nullptr; }
  // for (X in Collection): the loop when the text after "for (" is one, else null.
  virtual TStmtPtr ForInLoop(TSourcePos) { return nullptr; }
  // A relational keyword after Left ("instanceof"); false when there is none.
  virtual bool RelationalWord(TExprPtr&) { return false; }
  // Declares the names of a top-level declaration at Tokens[I] in the first pass.
  virtual void HoistDeclaration(size_t) {}
  // The ";" after a statement: required, or (JScript) implied at a line end or before "}".
  virtual void EndStatement() { ExpectSymbol(";"); }

  // ---- shared parts the languages call ----
  TStmtPtr Statement();
  // X = V, X op= V, X++, ++X, a call: without the closing ";".
  TStmtPtr SimpleStatement();
  std::unique_ptr<TBlockStmt> Block();
  TExprPtr Expression() override;
  // Declares a catch clause's variable in a new scope (closed after the handler's block).
  void CatchVariable(TExceptHandler& Handler, const TToken& Name);
  // A default value of a parameter: a constant expression.
  TValue ConstantValue();
  // Declares a variable, or (the language allows it) finds the one the frame already has;
  // Init, when given, becomes an assignment statement.
  TStmtPtr DeclareWithInit(const TToken& Name, const TTypeInfo& Type, TExprPtr Init, bool Reuse);
  // The routine's result node for "return X", or null (void function, main program).
  std::unique_ptr<TVariableExpr> ResultNode(TSourcePos Pos) const;
  // The index just after the braces that open at Tokens[Open].
  size_t AfterBraces(size_t Open) const;
  // A loop's body, inside which break and continue belong to the loop.
  TStmtPtr LoopBody();

  int LoopDepth = 0;   // loops around the current statement (for continue)
  int BreakDepth = 0;  // loops and switches around it (for break)

private:
  void Hoist();
  void FunctionDefinition();
  TStmtPtr IfStatement();
  TStmtPtr WhileStatement();
  TStmtPtr DoStatement();
  TStmtPtr ForStatement();
  TStmtPtr SwitchStatement();
  TStmtPtr FlowStatement(TFlow Flow);
  TStmtPtr ReturnStatement();
  TStmtPtr TryStatement();
  // "(" Expression ")" as a condition.
  TExprPtr Condition();
  TExprPtr Conditional();
  TExprPtr Logical(bool IsAnd);
  TExprPtr Binary(size_t Level);
  TExprPtr Unary();
  TExprPtr Primary();
  TExprPtr NewExpression(TSourcePos Pos);
};

// A condition as the C family reads it: any value counts by IsTruthy.
TExprPtr TruthOf(TExprPtr Condition);

}  // namespace corvane::script
