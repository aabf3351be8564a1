// The Pascal highlighter: a tokenizer that walks text one token at a time, carrying its range
// (open comment, directive or assembler block) from one line to the next, and the colours and
// styles of each token kind. The editor paints with it, the printer prints with it, and the
// keyword scan walks scripts with a copy of its own; it holds no Qt object, so any thread may
// own one.
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace corvane::editor {

enum class TtkTokenKind : uint8_t {
  tkSpace,
  tkComment,
  tkDirective,
  tkIdentifier,
  tkKey,
  tkNumber,
  tkFloat,
  tkHex,
  tkString,
  tkSymbol,
  tkAsm,
};
inline constexpr size_t TokenKindCount = 11;

struct TSynHighlighterAttributes {
  QColor Foreground;  // invalid: the text colour
  bool Bold = false;
  bool Italic = false;
};

class TSynPasSyn {
public:
  // What is still open at the end of a line; 0 is nothing.
  using TRange = int;

  TSynPasSyn();

  // "Corvane PascalScript Files (*.pas)|*.pas|All Files (*.*)|*.*"
  static QString DefaultFilter();

  TSynHighlighterAttributes& Attribute(TtkTokenKind Kind) { return FAttributes[static_cast<size_t>(Kind)]; }
  const TSynHighlighterAttributes& Attribute(TtkTokenKind Kind) const {
    return FAttributes[static_cast<size_t>(Kind)];
  }

  // Starts a walk over Text from Range; Text must outlive the walk. Line breaks inside Text
  // are blanks, so a whole script may be given as one piece.
  void SetLine(QStringView Text, TRange Range = 0);
  bool GetEol() const noexcept { return FTokenPos >= FText.size(); }
  void Next();
  TtkTokenKind GetTokenKind() const noexcept { return FKind; }
  qsizetype GetTokenPos() const noexcept { return FTokenPos; }
  QStringView GetToken() const { return FText.mid(FTokenPos, FRun - FTokenPos); }
  // The range after the tokens walked so far.
  TRange GetRange() const noexcept { return FRange; }

  // Reserved words of the language, matched without regard to case.
  static bool IsKeyword(QStringView Word);
  static bool IsIdentChar(QChar C) noexcept { return C.isLetterOrNumber() || C == u'_'; }

private:
  enum TRangeBits : int {
    rsBor = 1,            // inside { ... }
    rsAnsi = 2,           // inside (* ... *)
    rsDirective = 4,      // the open comment is a directive
    rsAsm = 8,            // inside asm ... end
  };

  void CommentOrDirective();  // continues the open comment or directive
  void Identifier();
  void Number();
  void String();

  std::array<TSynHighlighterAttributes, TokenKindCount> FAttributes;
  QStringView FText;
  qsizetype FTokenPos = 0;
  qsizetype FRun = 0;
  TtkTokenKind FKind = TtkTokenKind::tkSpace;
  TRange FRange = 0;
};

}  // namespace corvane::editor
