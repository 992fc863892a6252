#pragma once

#include <QRegularExpression>
#include <QTest>

// Fails the running test on any Qt warning it did not expect, so a fault that Qt only reports
// does not pass unseen. The offscreen platform's notes that it lacks what a window system has
// (raising windows, grabbing the keyboard, size hints) are no fault.
inline void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!This plugin does not support )")));
}
