#include "editor/synedit/FormattedText.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

namespace corvane::editor {

namespace {

constexpr std::pair<const char*, QRgb> NamedColors[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},    {"clPurple", 0x800080}, {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clGrey", 0x808080},    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},   {"clLime", 0x00FF00},
    {"clYellow", 0xFFFF00},  {"clBlue", 0x0000FF},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},
    {"clWhite", 0xFFFFFF},
};

QColor ParseColor(const QString& Text) {
  for (const auto& [Name, Rgb] : NamedColors) {
    if (Text.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0) return QColor(Rgb);
  }
  bool Valid = false;
  if (Text.startsWith(u'$')) {  // $00BBGGRR
    const uint Value = Text.mid(1).toUInt(&Valid, 16);
    if (Valid) return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
  }
  if (Text.startsWith(u'#')) return QColor(Text);
  return {};
}

void ApplyStyle(TFormattedRun& State, const QString& Spec) {
  QChar Sign = u'+';
  for (const QChar C : Spec) {
    if (C == u'+' || C == u'-' || C == u'~') {
      Sign = C;
      continue;
    }
    bool* Flag = nullptr;
    switch (C.toUpper().unicode()) {
      case u'B': Flag = &State.Bold; break;
      case u'I': Flag = &State.Italic; break;
      case u'U': Flag = &State.Underline; break;
      default: continue;
    }
    *Flag = Sign == u'+' ? true : Sign == u'-' ? false : !*Flag;
  }
}

QFont RunFont(const QFont& Base, const TFormattedRun& Run) {
  QFont Font = Base;
  Font.setBold(Run.Bold);
  Font.setItalic(Run.Italic);
  Font.setUnderline(Run.Underline);
  return Font;
}

// Walks the runs, giving each its left edge; returns the right edge of the last.
template <class F>
int LayOut(const QList<TFormattedRun>& Runs, const QFont& Font, int ColumnWidth, F&& Each) {
  int X = 0;
  for (const TFormattedRun& Run : Runs) {
    if (Run.Column > 0) X = std::max(X, ColumnWidth * Run.Column);
    const QFont RunFace = RunFont(Font, Run);
    Each(Run, RunFace, X);
    X += QFontMetrics(RunFace).horizontalAdvance(Run.Text);
  }
  return X;
}

}  // namespace

QList<TFormattedRun> ParseFormattedText(const QString& Line) {
  QList<TFormattedRun> Runs;
  TFormattedRun State;
  const auto Flush = [&] {
    if (!State.Text.isEmpty()) Runs << State;
    State.Text.clear();
  };
  for (qsizetype I = 0; I < Line.size(); ++I) {
    if (Line[I] == u'\\' && I + 1 < Line.size() && Line[I + 1] == u'\\') {
      State.Text += u'\\';
      ++I;
      continue;
    }
    if (Line[I] == u'\\') {
      const qsizetype Open = Line.indexOf(u'{', I);
      const qsizetype Close = Open < 0 ? -1 : Line.indexOf(u'}', Open);
      if (Close > 0) {
        const QString Command = Line.mid(I + 1, Open - I - 1);
        const QString Argument = Line.mid(Open + 1, Close - Open - 1);
        if (Command == QLatin1String("color")) {
          Flush();
          State.Color = ParseColor(Argument);
          I = Close;
          continue;
        }
        if (Command == QLatin1String("style")) {
          Flush();
          ApplyStyle(State, Argument);
          I = Close;
          continue;
        }
        if (Command == QLatin1String("column")) {
          Flush();
          ++State.Column;
          I = Close;
          continue;
        }
      }
    }
    State.Text += Line[I];
  }
  Flush();
  return Runs;
}

QString PlainFormattedText(const QString& Line) {
  QString Text;
  for (const TFormattedRun& Run : ParseFormattedText(Line)) {
    if (Run.Column > 0 && !Text.isEmpty() && !Text.endsWith(u' ')) Text += u' ';
    Text += Run.Text;
  }
  return Text;
}

QString FormatParameterHint(const QString& Line, int Index) {
  QStringList Parameters;
  for (qsizetype Open = Line.indexOf(u'"'); Open >= 0; Open = Line.indexOf(u'"', Open)) {
    const qsizetype Close = Line.indexOf(u'"', Open + 1);
    if (Close < 0) break;
    Parameters << Line.mid(Open + 1, Close - Open - 1);
    Open = Close + 1;
  }
  if (Parameters.isEmpty()) return Line;
  QString Hint;
  for (int Number = 0; Number < Parameters.size(); ++Number) {
    if (Number > 0) Hint += QLatin1String(", ");
    Hint += Number == Index ? QLatin1String("\\style{+B}") + Parameters[Number] + QLatin1String("\\style{-B}")
                            : Parameters[Number];
  }
  return Hint;
}

int PaintFormattedText(QPainter& Painter, const QRect& Rect, const QString& Line, const QFont& Font,
                       const QColor& DefaultColor, int ColumnWidth, bool RunColors) {
  const QList<TFormattedRun> Runs = ParseFormattedText(Line);
  return LayOut(Runs, Font, ColumnWidth, [&](const TFormattedRun& Run, const QFont& Face, int X) {
    Painter.setFont(Face);
    Painter.setPen(RunColors && Run.Color.isValid() ? Run.Color : DefaultColor);
    Painter.drawText(QRect(Rect.left() + X, Rect.top(), Rect.width() - X, Rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Run.Text);
  });
}

int FormattedTextWidth(const QString& Line, const QFont& Font, int ColumnWidth) {
  return LayOut(ParseFormattedText(Line), Font, ColumnWidth, [](const TFormattedRun&, const QFont&, int) {});
}

}  // namespace corvane::editor
