/*
 * Splits Pascal text into tokens in one forward pass. TokenizePascal builds a TLexer over the text
 * and calls Run, which skips blanks and comments, picks a branch by the next character and lets it
 * fill in the token, leaving P just after what was read. P, Line and LineStart are the shared
 * state, and the positions in tokens and errors come from them. The first error throws
 * EScriptCompileError, so a caller gets either the whole list, closed by its End token, or
 * nothing.
 */
#include "platform/script/PascalLexer.h"

#include <charconv>
#include <cstdio>

namespace corvane::script {

namespace {

// Plain range comparisons keep the result independent of the locale and leave out bytes from $80
// up, so identifiers are ASCII.
bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsHexDigit(char C) { return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// Code must be at most $10FFFF and no surrogate; String checks both before calling. For example
// $E9 becomes C3 A9 and $20AC becomes E2 82 AC.
void AppendUTF8(std::string& Out, uint32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

class TLexer {
public:
  explicit TLexer(std::string_view Source) : S(Source) {}

  std::vector<TToken> Run() {
    std::vector<TToken> Tokens;
    for (;;) {
      SkipBlanksAndComments();
      TToken T;
      // Taken after the blanks and before P moves, so it is the token's first character; the End
      // token gets the position of the end of the text.
      T.Pos = Here();
      if (P >= S.size()) {
        Tokens.push_back(std::move(T));
        return Tokens;
      }
      const char C = S[P];
      if (IsIdentStart(C)) {
        const size_t Start = P;
        while (P < S.size() && (IsIdentStart(S[P]) || IsDigit(S[P]))) ++P;
        T.Kind = TTokenKind::Identifier;
        T.Text = std::string(S.substr(Start, P - Start));
        T.Upper = UpperCaseAscii(T.Text);
      } else if (IsDigit(C) || (C == '$' && P + 1 < S.size() && IsHexDigit(S[P + 1]))) {
        Number(T);
      } else if (C == '\'' || C == '#') {
        String(T);
      } else {
        Symbol(T);
      }
      Tokens.push_back(std::move(T));
    }
  }

private:
  // Columns count bytes from 1, so a tab is one column and a two-byte UTF-8 character is two.
  TSourcePos Here() const { return {Line, static_cast<int32_t>(P - LineStart) + 1}; }

  [[noreturn]] void Fail(const std::string& Message, TSourcePos Pos) { throw EScriptCompileError(Message, Pos); }

  // Steps that may cross a line break must go through here, or Line and LineStart fall behind; P
  // is moved directly only over characters known not to be '\n'.
  void Advance() {
    if (S[P] == '\n') {
      ++Line;
      LineStart = P + 1;
    }
    ++P;
  }

  // Comments do not nest: the first closing mark of the kind that opened the comment ends it. A
  // '//' comment stops before its '\n', which the next round passes to Advance to be counted.
  void SkipBlanksAndComments() {
    while (P < S.size()) {
      const char C = S[P];
      if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v') {
        Advance();
      } else if (C == '/' && P + 1 < S.size() && S[P + 1] == '/') {
        while (P < S.size() && S[P] != '\n') ++P;
      } else if (C == '{') {
        const TSourcePos Start = Here();
        while (P < S.size() && S[P] != '}') Advance();
        if (P >= S.size()) Fail("Unterminated comment", Start);
        ++P;
      } else if (C == '(' && P + 1 < S.size() && S[P + 1] == '*') {
        const TSourcePos Start = Here();
        // Both opening characters are passed first, so that the '*' of "(*)" is not taken for the
        // start of the closing mark.
        P += 2;
        while (P + 1 < S.size() && !(S[P] == '*' && S[P + 1] == ')')) Advance();
        if (P + 1 >= S.size()) Fail("Unterminated comment", Start);
        P += 2;
      } else {
        return;
      }
    }
  }

  // Reads an unsigned number; a minus sign is a symbol of its own, left to whoever reads the
  // tokens.
  void Number(TToken& T) {
    const size_t Start = P;
    if (S[P] == '$') {
      ++P;
      while (P < S.size() && IsHexDigit(S[P])) ++P;
      uint64_t Value = 0;
      const auto [End, Error] = std::from_chars(S.data() + Start + 1, S.data() + P, Value, 16);
      if (Error != std::errc() || End != S.data() + P) Fail("Integer constant too large", T.Pos);
      T.Kind = TTokenKind::Integer;
      // Hex constants may use all 64 bits, so $FFFFFFFFFFFFFFFF gives -1, whereas a decimal one
      // above INT64_MAX is refused below.
      T.IntValue = static_cast<int64_t>(Value);
      T.Text = std::string(S.substr(Start, P - Start));
      return;
    }
    while (P < S.size() && IsDigit(S[P])) ++P;
    bool IsFloat = false;
    // "1..5" is a range: a dot followed by a dot does not start a fraction.
    if (P + 1 < S.size() && S[P] == '.' && IsDigit(S[P + 1])) {
      IsFloat = true;
      ++P;
      while (P < S.size() && IsDigit(S[P])) ++P;
    }
    if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
      // Q looks ahead so that P moves only when the exponent has digits. In "1e+" P stays on the
      // 'e', and the identifier check below reports the number as invalid.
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
    if (Error != std::errc() || Value > static_cast<uint64_t>(INT64_MAX)) Fail("Integer constant too large", T.Pos);
    (void)End;
    T.Kind = TTokenKind::Integer;
    T.IntValue = static_cast<int64_t>(Value);
  }

  // 'text' with '' for a quote, #65 and #$41 character codes, any run of them joined.
  void String(TToken& T) {
    // Set before the loop because the text may stay empty: '' is a String token too. A blank ends
    // the run, so 'A'#66'C' is one token ABC, but 'A' #66 is two.
    T.Kind = TTokenKind::String;
    while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
      if (S[P] == '\'') {
        const TSourcePos Start = Here();
        ++P;
        for (;;) {
          if (P >= S.size() || S[P] == '\n' || S[P] == '\r') Fail("Unterminated string", Start);
          if (S[P] == '\'') {
            // A doubled quote stands for one and the string goes on: 'It''s' gives It's, and ''''
            // gives a single quote.
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              T.Text += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          T.Text += S[P++];
        }
      } else {
        const TSourcePos Start = Here();
        ++P;
        const bool Hex = P < S.size() && S[P] == '$';
        if (Hex) ++P;
        const size_t DigitsStart = P;
        while (P < S.size() && (Hex ? IsHexDigit(S[P]) : IsDigit(S[P]))) ++P;
        uint32_t Code = 0;
        const auto [End, Error] = std::from_chars(S.data() + DigitsStart, S.data() + P, Code, Hex ? 16 : 10);
        // No digits, a value too large for 32 bits, one beyond Unicode's last code point and the
        // surrogates all fail here, since none of them has a valid UTF-8 form.
        if (P == DigitsStart || Error != std::errc() || End != S.data() + P || Code > 0x10FFFF ||
            (Code >= 0xD800 && Code <= 0xDFFF))
          Fail("Invalid character code", Start);
        AppendUTF8(T.Text, Code);
      }
    }
  }

  void Symbol(TToken& T) {
    static constexpr std::string_view Pairs[] = {":=", "<=", ">=", "<>", ".."};
    T.Kind = TTokenKind::Symbol;
    for (const std::string_view Pair : Pairs) {
      // Pairs are tried before single characters, or ":=" would come out as ":" and "=". At the
      // last character substr gives just one, which matches no pair.
      if (S.substr(P, 2) == Pair) {
        T.Text = std::string(Pair);
        P += 2;
        return;
      }
    }
    static constexpr std::string_view Singles = "+-*/=<>()[],;:.^@";
    if (Singles.find(S[P]) == std::string_view::npos) {
      char Message[64];
      std::snprintf(Message, sizeof Message, "Illegal character in input file: '%c' ($%02X)",
                    S[P] >= 32 && S[P] < 127 ? S[P] : '?', static_cast<unsigned char>(S[P]));
      Fail(Message, T.Pos);
    }
    T.Text = std::string(1, S[P++]);
  }

  // A view, so the source must outlive the lexer; the tokens copy their text and do not depend on
  // it.
  std::string_view S;
  size_t P = 0;
  size_t LineStart = 0;
  int32_t Line = 1;
};

}  // namespace

// Changes ASCII letters only and leaves UTF-8 bytes alone. Token words and the registry's keys
// both come from here, which is what makes them comparable.
std::string UpperCaseAscii(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return Result;
}

std::vector<TToken> TokenizePascal(std::string_view Source) { return TLexer(Source).Run(); }

}  // namespace corvane::script
