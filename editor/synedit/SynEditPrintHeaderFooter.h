// The header and the footer of printed pages: items of text, each with its own font, placed
// left, right or centred on a numbered line (items with one line number print on one line),
// a frame of a line, a box and a shadow, and the macros the printer replaces on each page.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>

#include <cstdint>

namespace corvane::editor {

// Numbered as the page setup dialog stores them.
enum class TSynHeaderAlign : uint8_t { hfaLeft = 0, hfaRight = 1, hfaCenter = 2 };

enum TSynFrameType : uint8_t {
  ftLine = 1,    // a line under the header, above the footer
  ftBox = 2,
  ftShadow = 4,
};

struct THeaderFooterItem {
  QString Text;
  QFont Font;
  QColor Color;  // invalid: black
  int LineNumber = 1;
  TSynHeaderAlign Alignment = TSynHeaderAlign::hfaLeft;
};

// What the macros stand for on one page.
struct TPageMacros {
  int PageNumber = 1;
  int PageCount = 1;
  QString Title;
  QDateTime Printed;
};

// "$PAGENUM$", "$PAGECOUNT$", "$TITLE$", "$DATE$" and "$TIME$" replaced (date and time in the
// system's short formats).
QString ExpandMacros(const QString& Text, const TPageMacros& Macros);

class THeaderFooter {
public:
  explicit THeaderFooter(bool IsHeader);

  bool IsHeader() const noexcept { return FIsHeader; }

  void Add(const QString& Text, const QFont& Font, const QColor& Color, TSynHeaderAlign Alignment, int LineNumber);
  void Clear() { FItems.clear(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const THeaderFooterItem& Item(int Index) const { return FItems[Index]; }
  // Puts the items in line order, keeping the order of items on one line.
  void FixLines();
  // The highest line number; 0 without items.
  int LineCount() const;

  QFont DefaultFont;
  QColor DefaultFontColor = Qt::gray;
  uint8_t FrameTypes = 0;  // TSynFrameType flags
  QColor LineColor = Qt::gray;
  QColor ShadowColor = Qt::gray;
  // On even pages left and right items change sides.
  bool MirrorPosition = false;

private:
  bool FIsHeader;
  QList<THeaderFooterItem> FItems;
};

}  // namespace corvane::editor
