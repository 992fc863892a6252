#pragma once

#include <QFont>

// The classic dialog face, "MS Sans Serif", in which the window's labels and the change dialog
// were laid out; where it is missing, Liberation Sans Narrow, whose widths fit the same boxes
// at the same sizes, and then the nearest sans-serif that fontconfig has.
QFont classicFont(qreal pointSize, bool bold = false);
