/*
 * Builds the German About message from fixed lines and three version numbers.
 */
#include "testscreen/about_text.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString aboutText(int major, int minor, int revision)
{
    // Each arg() fills the lowest marker left, so the calls' order matters.
    return QStringList{
        u"Farbwacht und Einstellhilfe Version %1.0%2.0%3"_s.arg(major).arg(minor).arg(revision),
        QString(),
        u"Ein freies Programm des Farbwacht-Projekts"_s,
        u"Email: farbwacht@example.org"_s,
        u"Internet: https://farbwacht.example.org"_s,
    }.join(u'\n');
}
