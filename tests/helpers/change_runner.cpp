// Runs the test window's automatic change against the settings folder given, as a user's
// Start in the change dialog would, until it is killed:
//   change_runner FOLDER
// The reliability scripts kill it at random moments and look at what it left on disk.
#include "settings/settings_store.h"
#include "testscreen/test_window.h"

#include <QApplication>

#include <cstdio>

namespace {

// The dialog answers Start at once; everything else is the real window.
class StartingWindow : public Farbwacht
{
public:
    explicit StartingWindow(SettingsStore &store)
        : Farbwacht(store)
        , m_store(store)
    {
    }

protected:
    void runChangeDialog() override
    {
        m_store.SaveSetting(QStringLiteral("Duded"), QStringLiteral("Setup"),
                            QStringLiteral("Go"), QStringLiteral("True"));
    }

private:
    SettingsStore &m_store;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Every tick replaces the file, as many writes as possible for a kill to land in.
    SettingsStore::Waits waits;
    waits.soon = std::chrono::milliseconds(0);
    SettingsStore store(QString::fromLocal8Bit(argv[1]), waits);
    StartingWindow window(store);
    window.Form_Load();
    window.show();
    window.AUTO_Wechsel_Click();
    return app.exec();
}
