#pragma once

#include <QFont>

class QSize;
class QString;

// The labels were laid out for the narrow classic "MS Sans Serif". Where neither it nor the
// narrow face named after it is there, the sans-serif that stands in is wider, and at the same
// size the texts would wrap onto lines that the fixed label boxes cut off: the last resort is
// a smaller size. This gives the font, at most the given size, at which the text
// wrapped at blanks fits the box: the largest size in steps of a quarter point, and no
// smaller than 6 pt.
QFont fontFittingBox(QFont font, const QString &text, const QSize &box);
