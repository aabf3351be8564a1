/*
 * Cuts script text into tokens in one forward pass, steered by a set of rules instead of by the
 * language itself. Run skips blanks and comments, then chooses a reader by the next characters:
 * hexadecimal numbers first, then identifiers, numbers, strings and, for what is left, symbols.
 * The readers share the index P and leave it just behind their token, while Line and LineStart
 * turn P into a position. An error throws out of the pass, so a caller gets the complete list or
 * none.
 */
#include "platform/script/Lexer.h"

#include <charconv>
#include <cstdio>

#include "platform/Charset.h"

namespace corvane::script {

namespace {

constexpr std::string_view PascalLineComments[] = {"//"};
constexpr std::pair<std::string_view, std::string_view> PascalBlockComments[] = {{"{", "}"}, {"(*", "*)"}};
constexpr std::string_view PascalSymbols[] = {":=", "<=", ">=", "<>", ".."};

// ASCII letters only: a byte of a longer UTF-8 character outside strings and comments ends up in
// Symbol, which rejects it unless the rules list it.
bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsHexDigit(char C) { return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// Surrogate halves are no characters of their own and have no valid UTF-8 form.
bool ValidCodePoint(uint32_t Code) { return Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF); }

class TLexer {
public:
  TLexer(std::string_view Source, const TLexerRules& Rules, int32_t File) : S(Source), R(Rules), File(File) {}

  std::vector<TToken> Run() {
    std::vector<TToken> Tokens;
    for (;;) {
      // Runs before Here(), so that T.Pos is the start of the token and not of the blanks before
      // it.
      const bool LineEnd = SkipBlanksAndComments();
      TToken T;
      T.Pos = Here();
      if (LineEnd) {
        // One token for a run of line ends, none before the first statement.
        if (!Tokens.empty() && !Tokens.back().IsLineEnd()) {
          T.Kind = TTokenKind::Symbol;
          T.Text.assign(1, '\n');
          Tokens.push_back(std::move(T));
        }
        // The line end is consumed even when it gave no token; otherwise the loop would stop at it
        // forever.
        Advance();
        continue;
      }
      // T still has its default kind, End, so every list finishes with an End token that carries
      // the position behind the text.
      if (P >= S.size()) {
        Tokens.push_back(std::move(T));
        return Tokens;
      }
      const char C = S[P];
      // Has to come before the digit test: Number would read the 0 of 0xFF and then fail at the x.
      if (HexStart()) {
        HexNumber(T);
      } else if (IsIdentStart(C)) {
        const size_t Start = P;
        while (P < S.size() && (IsIdentStart(S[P]) || IsDigit(S[P]))) ++P;
        T.Kind = TTokenKind::Identifier;
        T.Text = std::string(S.substr(Start, P - Start));
        T.Upper = UpperCaseAscii(T.Text);
        // A lone underscore that joins no lines falls through and becomes an ordinary identifier.
        if (R.LineBreaks && T.Text == "_" && JoinLines()) continue;
        // Tested on the complete word, so REMARK stays an identifier. The line end behind the
        // comment is left in place and still separates statements.
        if (R.LineBreaks && T.Upper == "REM") {
          SkipToLineEnd();
          continue;
        }
      } else if (IsDigit(C)) {
        Number(T);
      } else if (StringStart()) {
        String(T);
      } else {
        Symbol(T);
      }
      Tokens.push_back(std::move(T));
    }
  }

private:
  // Columns count bytes from LineStart, so a two-byte UTF-8 character moves the column by two.
  TSourcePos Here() const { return {Line, static_cast<int32_t>(P - LineStart) + 1, File}; }

  [[noreturn]] void Fail(const std::string& Message, TSourcePos Pos) { throw EScriptCompileError(Message, Pos); }

  // Keeps Line and LineStart in step with P; a plain ++P leaves them as they are.
  void Advance() {
    if (S[P] == '\n') {
      ++Line;
      LineStart = P + 1;
    }
    ++P;
  }

  bool At(std::string_view Text) const { return S.substr(P, Text.size()) == Text; }

  void SkipToLineEnd() {
    while (P < S.size() && S[P] != '\n') ++P;
  }

  // True when it stops at a line end that is a token.
  bool SkipBlanksAndComments() {
    while (P < S.size()) {
      const char C = S[P];
      if (C == '\n' && R.LineBreaks) return true;
      // A carriage return is a blank even where line ends count, so CR LF gives one line end.
      if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v') {
        Advance();
        continue;
      }
      bool Skipped = false;
      for (const std::string_view Prefix : R.LineComments) {
        if (At(Prefix)) {
          SkipToLineEnd();
          Skipped = true;
          break;
        }
      }
      // Comments are matched before any symbol, so "(*" never reaches Symbol as a parenthesis.
      // They do not nest: the first Close ends the comment, whatever was opened inside it.
      for (const auto& [Open, Close] : R.BlockComments) {
        if (Skipped || !At(Open)) continue;
        const TSourcePos Start = Here();
        P += Open.size();
        while (P < S.size() && !At(Close)) Advance();
        // Reports where the comment opened, since the end of the text would tell the user little.
        if (P >= S.size()) Fail("Unterminated comment", Start);
        P += Close.size();
        Skipped = true;
      }
      if (!Skipped) return false;
    }
    return false;
  }

  // " _" at the end of a line: the statement goes on in the next line.
  bool JoinLines() {
    size_t Q = P;
    while (Q < S.size() && (S[Q] == ' ' || S[Q] == '\t' || S[Q] == '\r')) ++Q;
    // Anything but blanks before the line end means no join, and P has not moved yet. The end of
    // the text counts as a line end.
    if (Q < S.size() && S[Q] != '\n') return false;
    P = Q;
    // Consumes the line end itself; left there, it would become the token that ends the statement.
    if (P < S.size()) Advance();
    return true;
  }

  bool HexStart() const {
    // A prefix needs at least one digit behind it to count as a number; a lone $ or & goes on to
    // the other readers.
    const auto Digit = [this](size_t Offset) { return P + Offset < S.size() && IsHexDigit(S[P + Offset]); };
    switch (R.Hex) {
      case THexStyle::Dollar: return S[P] == '$' && Digit(1);
      case THexStyle::ZeroX: return S[P] == '0' && P + 1 < S.size() && (S[P + 1] == 'x' || S[P + 1] == 'X') && Digit(2);
      case THexStyle::AmpersandH: return S[P] == '&' && P + 1 < S.size() && (S[P + 1] == 'h' || S[P + 1] == 'H') && Digit(2);
    }
    return false;
  }

  void HexNumber(TToken& T) {
    const size_t Start = P;
    P += R.Hex == THexStyle::Dollar ? 1 : 2;
    const size_t DigitsStart = P;
    while (P < S.size() && IsHexDigit(S[P])) ++P;
    uint64_t Value = 0;
    // Takes the full 64 bits, and the cast below keeps the bit pattern: $FFFFFFFFFFFFFFFF becomes
    // -1. A seventeenth significant digit overflows and fails.
    const auto [End, Error] = std::from_chars(S.data() + DigitsStart, S.data() + P, Value, 16);
    if (Error != std::errc() || End != S.data() + P) Fail("Integer constant too large", T.Pos);
    // Without this, $12G would be read as the number $12 followed by an identifier G.
    if (P < S.size() && (IsIdentStart(S[P]) || IsDigit(S[P]))) Fail("Invalid number", T.Pos);
    T.Kind = TTokenKind::Integer;
    T.IntValue = static_cast<int64_t>(Value);
    T.Text = std::string(S.substr(Start, P - Start));
  }

  void Number(TToken& T) {
    const size_t Start = P;
    while (P < S.size() && IsDigit(S[P])) ++P;
    bool IsFloat = false;
    // "1..5" is a range: a dot followed by a dot does not start a fraction.
    if (P + 1 < S.size() && S[P] == '.' && IsDigit(S[P + 1])) {
      IsFloat = true;
      ++P;
      while (P < S.size() && IsDigit(S[P])) ++P;
    }
    if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
      // Q looks ahead so that P moves only for a real exponent. 1e+5 is a float; in 1e+x P stays
      // at the e, and the test below rejects the number.
      size_t Q = P + 1;
      if (Q < S.size() && (S[Q] == '+' || S[Q] == '-')) ++Q;
      if (Q < S.size() && IsDigit(S[Q])) {
        IsFloat = true;
        P = Q;
        while (P < S.size() && IsDigit(S[P])) ++P;
      }
    }
    if (P < S.size() && IsIdentStart(S[P])) Fail("Invalid number", T.Pos);
    T.Text = std::string(S.substr(Start, P - Start));
    if (IsFloat) {
      const auto [End, Error] = std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), T.FloatValue);
      if (Error != std::errc() || End != T.Text.data() + T.Text.size()) Fail("Invalid number", T.Pos);
      T.Kind = TTokenKind::Float;
      return;
    }
    uint64_t Value = 0;
    const auto [End, Error] = std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), Value, 10);
    // Stricter than the hexadecimal reader: 9223372036854775807 is the largest decimal constant. A
    // minus sign is a token of its own and plays no part here.
    if (Error != std::errc() || Value > static_cast<uint64_t>(INT64_MAX)) Fail("Integer constant too large", T.Pos);
    (void)End;
    T.Kind = TTokenKind::Integer;
    T.IntValue = static_cast<int64_t>(Value);
  }

  bool StringStart() const {
    const char C = S[P];
    switch (R.Strings) {
      case TStringStyle::Pascal: return C == '\'' || C == '#';
      case TStringStyle::CFamily: return C == '"' || C == '\'';
      case TStringStyle::Basic: return C == '"';
    }
    return false;
  }

  void String(TToken& T) {
    T.Kind = TTokenKind::String;
    switch (R.Strings) {
      case TStringStyle::Pascal: PascalString(T); return;
      case TStringStyle::CFamily: EscapedString(T); return;
      case TStringStyle::Basic: DoubledQuoteString(T, '"'); return;
    }
  }

  // Text up to Quote, where a doubled Quote stands for one.
  void DoubledQuoteString(TToken& T, char Quote) {
    const TSourcePos Start = Here();
    ++P;
    for (;;) {
      // A string has to close on the line it began, so a forgotten quote is reported there and
      // does not swallow the following lines.
      if (P >= S.size() || S[P] == '\n' || S[P] == '\r') Fail("Unterminated string", Start);
      if (S[P] == Quote) {
        if (P + 1 < S.size() && S[P + 1] == Quote) {
          T.Text += Quote;
          P += 2;
          continue;
        }
        ++P;
        return;
      }
      T.Text += S[P++];
    }
  }

  // 'text' with '' for a quote, #65 and #$41 character codes, any run of them joined.
  void PascalString(TToken& T) {
    // Pieces must touch to be joined: 'a'#66'c' gives the one token aBc, while a blank between
    // them ends the token.
    while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
      if (S[P] == '\'') {
        DoubledQuoteString(T, '\'');
        continue;
      }
      const TSourcePos Start = Here();
      ++P;
      const bool Hex = P < S.size() && S[P] == '$';
      if (Hex) ++P;
      const size_t DigitsStart = P;
      while (P < S.size() && (Hex ? IsHexDigit(S[P]) : IsDigit(S[P]))) ++P;
      uint32_t Code = 0;
      const auto [End, Error] = std::from_chars(S.data() + DigitsStart, S.data() + P, Code, Hex ? 16 : 10);
      // Covers a # without digits, a code too large for 32 bits and a value that is no character.
      if (P == DigitsStart || Error != std::errc() || End != S.data() + P || !ValidCodePoint(Code))
        Fail("Invalid character code", Start);
      platform::AppendUTF8(T.Text, Code);
    }
  }

  // "text" or 'text' with \n, \t, \r, \0, \xHH, \uHHHH and \ before any other character.
  void EscapedString(TToken& T) {
    const TSourcePos Start = Here();
    const char Quote = S[P++];
    for (;;) {
      if (P >= S.size() || S[P] == '\n' || S[P] == '\r') Fail("Unterminated string", Start);
      const TSourcePos EscapePos = Here();
      const char C = S[P++];
      if (C == Quote) return;
      if (C != '\\') {
        T.Text += C;
        continue;
      }
      if (P >= S.size()) Fail("Unterminated string", Start);
      const char E = S[P++];
      switch (E) {
        case 'n': T.Text += '\n'; break;
        case 't': T.Text += '\t'; break;
        case 'r': T.Text += '\r'; break;
        case '0': T.Text += '\0'; break;
        case 'b': T.Text += '\b'; break;
        case 'f': T.Text += '\f'; break;
        case 'v': T.Text += '\v'; break;
        case 'x':
        case 'u': {
          const size_t Digits = E == 'x' ? 2 : 4;
          uint32_t Code = 0;
          const auto [End, Error] = std::from_chars(S.data() + P, S.data() + std::min(S.size(), P + Digits), Code, 16);
          if (Error != std::errc() || static_cast<size_t>(End - S.data()) != P + Digits || !ValidCodePoint(Code))
            Fail("Invalid escape sequence", EscapePos);
          P += Digits;
          platform::AppendUTF8(T.Text, Code);
          break;
        }
        default: T.Text += E; break;
      }
    }
  }

  void Symbol(TToken& T) {
    T.Kind = TTokenKind::Symbol;
    // The first match wins, which is why the table lists longer symbols first; with < ahead of <=,
    // the latter would never be found.
    for (const std::string_view Multi : R.Symbols) {
      if (At(Multi)) {
        T.Text = std::string(Multi);
        P += Multi.size();
        return;
      }
    }
    if (R.SingleSymbols.find(S[P]) == std::string_view::npos) {
      char Message[64];
      // An unprintable byte shows as ?, and its hexadecimal code tells which one it was.
      std::snprintf(Message, sizeof Message, "Illegal character in input file: '%c' ($%02X)",
                    S[P] >= 32 && S[P] < 127 ? S[P] : '?', static_cast<unsigned char>(S[P]));
      Fail(Message, T.Pos);
    }
    T.Text = std::string(1, S[P++]);
  }

  std::string_view S;
  // A reference, so the rules must live as long as the lexer.
  const TLexerRules& R;
  size_t P = 0;
  size_t LineStart = 0;
  int32_t Line = 1;
  int32_t File;
};

}  // namespace

// The extern declaration in the header gives this constant external linkage, which constexpr alone
// would not.
constexpr TLexerRules PascalRules{TStringStyle::Pascal, THexStyle::Dollar, PascalLineComments, PascalBlockComments,
                              PascalSymbols, "+-*/=<>()[],;:.^@"};

// Bytes outside a to z stay as they are, so UTF-8 text keeps its length and its other characters.
std::string UpperCaseAscii(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return Result;
}

// Tokens hold copies of their text and may outlive Source.
std::vector<TToken> Tokenize(std::string_view Source, const TLexerRules& Rules, int32_t File) {
  return TLexer(Source, Rules, File).Run();
}

}  // namespace corvane::script
