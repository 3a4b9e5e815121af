#pragma once
// The windows ask for the fonts they were designed with ("MS Sans Serif",
// "Tahoma", "Arial", "Courier New"); their places and caption widths were
// made for those fonts' metrics. On this platform those names are mapped,
// once, to a metric-compatible family (Liberation, see scripts/deps), and
// every window starts from the designed default font.

#include <QFont>

namespace zol {

// Horizontal stretch, in per cent, of the windows' default font.
constexpr int kDesignedStretch = 94;

// The windows' default font: "MS Sans Serif" 8.25 pt, narrowed a little.
QFont DesignedFont();

// Fills the font substitution table and sets the program's default font.
// Call once, right after the application object exists.
void InstallFonts();

}  // namespace zol
