#pragma once

class QByteArray;

// Qt takes QT_SCALE_FACTOR as it stands: not a number, zero, a negative or an absurd factor
// turns the window's geometry into undefined arithmetic or a window that never answers.
// A display scale is a finite number from 0.1 to 10.
bool isSoundScaleFactor(const QByteArray &text);

// Removes an unsound QT_SCALE_FACTOR from the environment before Qt reads it, and says so on
// standard error: the program then runs unscaled.
void dropUnsoundScaleFactor();
