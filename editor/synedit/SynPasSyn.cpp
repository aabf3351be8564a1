/*
 * Splits Pascal text into coloured token kinds, one token per call. SetLine stores the text and
 * the starting range and calls Next itself, so the first token is ready at once. Next marks the
 * token's start in FTokenPos and chooses a scanner by the first character; the scanner moves FRun
 * past the token and sets FKind. The bits in FRange outlive single tokens, and a caller passes
 * them to the next SetLine to continue an open comment or asm block. At the end of the text
 * FTokenPos reaches its size, which is what GetEol tests.
 */
#include "editor/synedit/SynPasSyn.h"

#include <algorithm>

namespace corvane::editor {

namespace {

// Sorted, upper case: binary search.
constexpr std::array<std::u16string_view, 69> Keywords{
    u"AND",         u"ARRAY",          u"AS",          u"ASM",        u"BEGIN",          u"CASE",
    u"CLASS",       u"CONST",          u"CONSTRUCTOR", u"DESTRUCTOR", u"DISPINTERFACE",  u"DIV",
    u"DO",          u"DOWNTO",         u"ELSE",        u"END",        u"EXCEPT",         u"EXPORTS",
    u"FILE",        u"FINALIZATION",   u"FINALLY",     u"FOR",        u"FUNCTION",       u"GOTO",
    u"IF",          u"IMPLEMENTATION", u"IN",          u"INHERITED",  u"INITIALIZATION", u"INLINE",
    u"INTERFACE",   u"IS",             u"LABEL",       u"LIBRARY",    u"MOD",            u"NIL",
    u"NOT",         u"OBJECT",         u"OF",          u"OR",         u"OUT",            u"PACKED",
    u"PRIVATE",     u"PROCEDURE",      u"PROGRAM",     u"PROPERTY",   u"PROTECTED",      u"PUBLIC",
    u"PUBLISHED",   u"RAISE",          u"RECORD",      u"REPEAT",     u"RESOURCESTRING", u"SET",
    u"SHL",         u"SHR",            u"STRING",      u"THEN",       u"THREADVAR",      u"TO",
    u"TRY",         u"TYPE",           u"UNIT",        u"UNTIL",      u"USES",           u"VAR",
    u"WHILE",       u"WITH",           u"XOR"};
// The binary search in IsKeyword needs this order, so a word put in the wrong place stops the
// build. An array size larger than the list does too, since the empty views left at the end sort
// before "XOR".
static_assert(std::ranges::is_sorted(Keywords));

bool IsDigit(QChar C) { return C >= u'0' && C <= u'9'; }
bool IsHexDigit(QChar C) {
  return IsDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}
// Covers line breaks and other control characters as well as the space.
bool IsBlank(QChar C) { return C.unicode() <= 32; }
bool IsLineBreak(QChar C) { return C == u'\n' || C == u'\r'; }

}  // namespace

// Spaces and identifiers are not set here and keep the defaults: no colour of their own, neither
// bold nor italic.
TSynPasSyn::TSynPasSyn() {
  using K = TtkTokenKind;
  Attribute(K::tkComment) = {QColor(0x00, 0x80, 0x00), false, true};
  Attribute(K::tkDirective) = {QColor(0x00, 0x80, 0x80), false, true};
  Attribute(K::tkKey) = {QColor(0x00, 0x00, 0x80), true, false};
  Attribute(K::tkNumber) = {QColor(0xFF, 0x00, 0xFF), false, false};
  Attribute(K::tkFloat) = {QColor(0xFF, 0x00, 0xFF), false, false};
  Attribute(K::tkHex) = {QColor(0x80, 0x00, 0x80), false, false};
  Attribute(K::tkString) = {QColor(0x00, 0x00, 0xFF), false, false};
  Attribute(K::tkSymbol) = {QColor(), true, false};
  Attribute(K::tkAsm) = {QColor(), true, false};
}

QString TSynPasSyn::DefaultFilter() {
  return QStringLiteral("Corvane PascalScript Files (*.pas)|*.pas|All Files (*.*)|*.*");
}

bool TSynPasSyn::IsKeyword(QStringView Word) {
  // The shortest keywords have 2 letters and the longest, such as "INITIALIZATION", 14; a longer
  // one added to the table needs this limit raised.
  if (Word.size() < 2 || Word.size() > 14) return false;
  std::u16string Upper;
  Upper.reserve(static_cast<size_t>(Word.size()));
  for (const QChar C : Word) {
    // Checked before the case change, because some letters outside ASCII have ASCII capitals: the
    // dotless i becomes "I" and would make a false "IF".
    if (C.unicode() >= 128) return false;
    Upper += static_cast<char16_t>(C.toUpper().unicode());
  }
  return std::binary_search(Keywords.begin(), Keywords.end(), Upper);
}

void TSynPasSyn::SetLine(QStringView Text, TRange Range) {
  FText = Text;
  FRange = Range;
  FRun = 0;
  Next();
}

void TSynPasSyn::Next() {
  FTokenPos = FRun;
  if (FRun >= FText.size()) return;
  const QChar C = FText[FRun];
  // Past the end this gives a null character, which matches none of the marks looked for, so
  // looking ahead needs no bounds checks.
  const auto At = [this](qsizetype I) { return I < FText.size() ? FText[I] : QChar(); };

  // An open comment comes before every other case, or its words and quotes would be split into
  // tokens of their own.
  if (FRange & (rsBor | rsAnsi)) {
    CommentOrDirective();
  } else if (IsBlank(C)) {
    FKind = TtkTokenKind::tkSpace;
    while (FRun < FText.size() && IsBlank(FText[FRun])) ++FRun;
  } else if (C == u'{') {
    FRange |= rsBor | (At(FRun + 1) == u'$' ? rsDirective : 0);
    ++FRun;
    CommentOrDirective();
  } else if (C == u'(' && At(FRun + 1) == u'*') {
    FRange |= rsAnsi | (At(FRun + 2) == u'$' ? rsDirective : 0);
    // Both opening characters are skipped before the search for the end, so in "(*)" the star
    // cannot also serve as the start of "*)".
    FRun += 2;
    CommentOrDirective();
  } else if (C == u'/' && At(FRun + 1) == u'/') {
    FKind = TtkTokenKind::tkComment;
    while (FRun < FText.size() && !IsLineBreak(FText[FRun])) ++FRun;
  } else if (C.isLetter() || C == u'_') {
    Identifier();
  } else if (IsDigit(C) || (C == u'$' && IsHexDigit(At(FRun + 1)))) {
    Number();
  } else if (C == u'\'' || C == u'#') {
    String();
  } else {
    // Symbols are single characters: ":=" comes out as two tokens.
    FKind = (FRange & rsAsm) ? TtkTokenKind::tkAsm : TtkTokenKind::tkSymbol;
    ++FRun;
  }
}

void TSynPasSyn::CommentOrDirective() {
  FKind = (FRange & rsDirective) ? TtkTokenKind::tkDirective : TtkTokenKind::tkComment;
  // A comment token ends at its closing mark or at the end of the line, so that a highlighter
  // walking line by line carries the open comment over as its range.
  while (FRun < FText.size() && !IsLineBreak(FText[FRun])) {
    // Only the mark that matches the opening one closes a comment, so "*)" inside braces is plain
    // comment text.
    if ((FRange & rsBor) && FText[FRun] == u'}') {
      ++FRun;
      FRange &= ~(rsBor | rsDirective);
      return;
    }
    if ((FRange & rsAnsi) && FText[FRun] == u'*' && FRun + 1 < FText.size() && FText[FRun + 1] == u')') {
      FRun += 2;
      FRange &= ~(rsAnsi | rsDirective);
      return;
    }
    ++FRun;
  }
  // The opening mark has already moved FRun, so this holds only when the token starts at a line
  // break. The range bits stay set: "{a", a line break and "b}" give a comment, a space and a
  // comment.
  if (FRun == FTokenPos) {  // a line break inside the comment: a blank between its two parts
    FKind = TtkTokenKind::tkSpace;
    while (FRun < FText.size() && IsLineBreak(FText[FRun])) ++FRun;
  }
}

void TSynPasSyn::Identifier() {
  while (FRun < FText.size() && IsIdentChar(FText[FRun])) ++FRun;
  const QStringView Word = GetToken();
  if (IsKeyword(Word)) {
    FKind = TtkTokenKind::tkKey;
    // The range changes after the kind is set, so "asm" and "end" both show as keywords, as do
    // other reserved words inside the block.
    if (Word.compare(u"asm", Qt::CaseInsensitive) == 0) FRange |= rsAsm;
    if (Word.compare(u"end", Qt::CaseInsensitive) == 0) FRange &= ~rsAsm;
  } else {
    FKind = (FRange & rsAsm) ? TtkTokenKind::tkAsm : TtkTokenKind::tkIdentifier;
  }
}

void TSynPasSyn::Number() {
  // Next calls this for a dollar sign only when a hex digit follows, so the token is never a lone
  // "$".
  if (FText[FRun] == u'$') {
    ++FRun;
    while (FRun < FText.size() && IsHexDigit(FText[FRun])) ++FRun;
    FKind = TtkTokenKind::tkHex;
  } else {
    FKind = TtkTokenKind::tkNumber;
    while (FRun < FText.size() && IsDigit(FText[FRun])) ++FRun;
    // "1..5" is a range: a dot followed by a dot does not start a fraction.
    if (FRun + 1 < FText.size() && FText[FRun] == u'.' && IsDigit(FText[FRun + 1])) {
      FKind = TtkTokenKind::tkFloat;
      ++FRun;
      while (FRun < FText.size() && IsDigit(FText[FRun])) ++FRun;
    }
    if (FRun < FText.size() && (FText[FRun] == u'e' || FText[FRun] == u'E')) {
      // The exponent is tried on a separate index, and FRun moves only once a digit is found.
      // "1e+5" is one float, while "2e+x" gives the number "2" and leaves "e" to start an
      // identifier.
      qsizetype Exponent = FRun + 1;
      if (Exponent < FText.size() && (FText[Exponent] == u'+' || FText[Exponent] == u'-')) ++Exponent;
      if (Exponent < FText.size() && IsDigit(FText[Exponent])) {
        FKind = TtkTokenKind::tkFloat;
        FRun = Exponent;
        while (FRun < FText.size() && IsDigit(FText[FRun])) ++FRun;
      }
    }
  }
  // Inside asm only the kind changes; the number's extent is found as usual.
  if (FRange & rsAsm) FKind = TtkTokenKind::tkAsm;
}

void TSynPasSyn::String() {
  // 'text' with '' for a quote and #65 / #$41 character codes, any run of them one token; an
  // unterminated text ends at the line's end.
  FKind = TtkTokenKind::tkString;
  while (FRun < FText.size() && (FText[FRun] == u'\'' || FText[FRun] == u'#')) {
    if (FText[FRun] == u'#') {
      ++FRun;
      const bool Hex = FRun < FText.size() && FText[FRun] == u'$';
      if (Hex) ++FRun;
      while (FRun < FText.size() && (Hex ? IsHexDigit(FText[FRun]) : IsDigit(FText[FRun]))) ++FRun;
      continue;
    }
    ++FRun;
    for (;;) {
      // The line break is left for the next token, and a quote left open sets no range bit, so the
      // next line starts outside the string.
      if (FRun >= FText.size() || IsLineBreak(FText[FRun])) return;
      if (FText[FRun] == u'\'') {
        ++FRun;
        // Two quotes together stay inside the text: in '''' the second and third are such a pair
        // and the fourth closes it.
        if (FRun < FText.size() && FText[FRun] == u'\'') {
          ++FRun;
          continue;
        }
        break;
      }
      ++FRun;
    }
  }
}

}  // namespace corvane::editor
