#pragma once

#include <QFont>

// The classic dialog face, "MS Sans Serif", in which the window's labels and the change dialog
// were laid out; fontconfig picks the nearest sans-serif where it is missing.
QFont classicFont(qreal pointSize, bool bold = false);
