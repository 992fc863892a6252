#include "testscreen/colour_value.h"

#include <QString>

std::optional<ColourValue> parseColourValue(const QString &text)
{
    // Only what the program writes counts: no sign, blank, separator or fraction.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const ulong value = text.toULong();
    if (value > kMaxColourValue)
        return std::nullopt;
    return ColourValue(value);
}
