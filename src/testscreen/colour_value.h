#pragma once

#include <QColor>

#include <cstdint>
#include <optional>

class QString;

// A colour as the store keeps it: 0x00BBGGRR, red in the low byte.
using ColourValue = std::uint32_t;

constexpr ColourValue kMaxColourValue = 0xFFFFFF;

inline QColor toQColor(ColourValue value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline ColourValue toColourValue(const QColor &colour)
{
    const QRgb rgb = colour.rgb();
    return ColourValue(qRed(rgb)) | ColourValue(qGreen(rgb)) << 8 | ColourValue(qBlue(rgb)) << 16;
}

// The stored text of a colour: plain decimal digits from 0 to 16777215, nothing else.
std::optional<ColourValue> parseColourValue(const QString &text);
