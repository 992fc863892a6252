#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// The built-in test picture for geometry, focus and colour adjustment, drawn by code at
// 1024 x 768. Its layout values are here so tests can check the fixed points.
namespace TestPicture {

inline constexpr QSize kSize{1024, 768};

// The grid: one-pixel light-gray lines every 45 pixels, centred on the picture.
inline constexpr int kGridStep = 45;
inline constexpr int kGridLeft = 17; // first vertical line; 23 lines up to x = 1007
inline constexpr int kGridTop = 24;  // first horizontal line; 17 lines up to y = 744
inline constexpr int kGridColumns = 22;
inline constexpr int kGridRows = 16;
inline constexpr QRgb kGridGray = 0xFFC0C0C0;

// Light-gray squares in the corners, each with a black arrow pointing into its corner.
inline constexpr int kCornerSquare = 60;

// The centre panel and, inside it, the one-pixel line gratings (vertical lines in the left
// half, horizontal lines in the right half), white on even and black on odd pixels.
inline constexpr QRect kPanel{217, 89, 590, 590};
// The colour bars along the panel's top: four fading from a colour at the top to white at the
// bottom, then seven solid ones, each a whole number of pixels wide.
inline constexpr QRect kColourBars{217, 89, 590, 130};
inline constexpr int kFadingBars = 4;
inline constexpr int kSolidBars = 7;
// Below the bars, six squares from black to light gray (192), each with white spokes.
inline constexpr QRect kStarbursts{217, 219, 590, 98};
inline constexpr QRect kGratings{217, 397, 590, 60};

// Draws the picture; needs the font system for its lettering.
QImage draw();
// The picture as draw() drew it when the program was built: no drawing and no fonts needed.
QImage built();

} // namespace TestPicture
