// Writes keys "<prefix><n % 100>" = n and, between them, the shared key "Same" = <prefix>,
// into the store in <folder>, as fast as it can for <milliseconds>; prints how many it wrote.
// Two of these race in the store tests.
#include "settings/settings_store.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer running;
    running.start();
    int n = 0;
    for (; !running.hasExpired(std::atoi(argv[3])); ++n) {
        store.SaveSetting(u"Farbwacht"_s, u"Race"_s, prefix + QString::number(n % 100),
                          QString::number(n));
        store.SaveSetting(u"Farbwacht"_s, u"Race"_s, u"Same"_s, prefix);
    }
    std::printf("%d\n", n);
    return 0;
}
