#include "fonts/classic_font.h"

#include <QStringList>

QFont classicFont(qreal pointSize, bool bold)
{
    // Liberation Sans Narrow comes next: its widths fit every label's box at the size the
    // box was laid out for (in Liberation Sans, Tahoma or DejaVu Sans some texts wrap onto a
    // line that the box cuts off). Where neither is there, fontconfig's nearest sans-serif
    // serves, shrunk to fit where a box needs it.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
