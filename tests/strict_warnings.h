#pragma once

#include <QRegularExpression>
#include <QTest>

// Fails the running test on any Qt warning it did not expect, so a fault that Qt only reports
// does not pass unseen. The offscreen platform's notes that it lacks what a window system has
// (raising windows, grabbing the keyboard, size hints) are no fault.
// Where the test makes the settings store fail on purpose, the store's word of it is
// expected too ("cannot write ...", "gave up storing ...").
enum class StoreFailures { Unexpected, Expected };

inline void failOnUnexpectedWarnings(StoreFailures store = StoreFailures::Unexpected)
{
    QTest::failOnWarning(QRegularExpression(
        store == StoreFailures::Unexpected
            ? QStringLiteral("^(?!This plugin does not support )")
            : QStringLiteral("^(?!This plugin does not support |cannot (read|write) "
                             "|gave up storing in )")));
}

// The store's word, once while it runs and once at its end, that a settings file of the folder
// cannot be written; `values` is what it gives up, as "Section/Key=value, ...".
inline void expectUnwritable(const QString &file, const QString &values)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^cannot write .*/%1 \\(.*\\); trying again$").arg(file)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^gave up storing in .*/%1: %2 \\(.*\\)$")
            .arg(file, QRegularExpression::escape(values))));
}
