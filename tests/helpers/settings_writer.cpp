// Writes `count` keys "<prefix><n>" and, between them, the shared key "Same" = <prefix>,
// into the store in <folder>, as fast as it can. Two of these race in the store tests.
#include "settings/settings_store.h"

#include <QString>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int n = 0; n < count; ++n) {
        store.SaveSetting(u"Farbwacht"_s, u"Race"_s, prefix + QString::number(n),
                          QString::number(n));
        store.SaveSetting(u"Farbwacht"_s, u"Race"_s, u"Same"_s, prefix);
    }
    return 0;
}
