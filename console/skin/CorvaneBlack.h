// The skin "Corvane_Black": the dark look shared by the console, the restore utility and the
// script editor. It is Qt's Fusion style drawn with the skin's palette, plus a style sheet for
// the widgets that make up the ribbon, the backstage view and the grids.
#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

class QApplication;

namespace corvane::console {

inline constexpr char SkinName[] = "Corvane_Black";
inline constexpr char SkinGroup[] = "Office Skins";

// The skin's named colours.
struct TSkinColors {
  static inline const QColor ContentColor{0x1f, 0x20, 0x23};          // window and page background
  static inline const QColor PanelColor{0x2a, 0x2c, 0x30};            // ribbon panel, group boxes
  static inline const QColor EditColor{0x17, 0x18, 0x1a};             // edit fields and grids
  static inline const QColor AlternateColor{0x1c, 0x1d, 0x20};        // every other grid row
  static inline const QColor HeaderBackgroundColor{0x26, 0x28, 0x2c}; // grid headers, status bar
  static inline const QColor BorderColor{0x3a, 0x3d, 0x42};
  static inline const QColor TextColor{0xe6, 0xe7, 0xe9};
  static inline const QColor MutedTextColor{0x9a, 0x9f, 0xa6};
  static inline const QColor DisabledTextColor{0x6a, 0x6e, 0x74};
  static inline const QColor SelectionColor{0x2f, 0x80, 0xd8};        // the accent
  static inline const QColor HotColor{0x3a, 0x3d, 0x43};              // hovered buttons
  static inline const QColor WarningColor{0xf0, 0x9a, 0x3e};
};

// Fusion drawing under the skin's name and palette.
class TdxSkinCorvane_BlackPainter : public QProxyStyle {
public:
  TdxSkinCorvane_BlackPainter();

  static QString LookAndFeelName() { return QString::fromLatin1(SkinName); }
  QPalette standardPalette() const override;
  int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override;
  // Check boxes, also those of grid cells, in the skin's colours.
  void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override;
  // A grid cell that holds only a check box or only an image shows it centred.
  QRect subElementRect(SubElement Element, const QStyleOption* Option, const QWidget* Widget) const override;
};

// Makes the skin the application's look: its style, palette, style sheet and font.
void RegisterSkinPainters(QApplication& Application);

}  // namespace corvane::console
