// Runs the program, its own start, with the settings folder given, and its automatic change
// from the start on, as a user's Start in the change dialog would, until it is killed:
//   change_runner FOLDER
// The reliability scripts kill it at random moments and look at what it left on disk.
#include "main/program_run.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "testscreen/test_window.h"

#include <cstdio>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The dialog answers Start at once; everything else is the real window.
class StartingWindow : public Farbwacht
{
public:
    StartingWindow(SettingsStore &store, WindowSystem *windowSystem)
        : Farbwacht(store, windowSystem)
        , m_store(store)
    {
    }

protected:
    void runChangeDialog() override
    {
        StoredSettings::save(m_store, StoredSettings::Go, u"True"_s);
    }

private:
    SettingsStore &m_store;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    ProgramRun::Options options;
    options.settingsFolder = argv[1];
    // Every tick replaces the file, as many writes as possible for a kill to land in.
    options.waits.soon = 0ms;
    options.makeWindow = [](SettingsStore &store, WindowSystem *windowSystem) {
        return std::make_unique<StartingWindow>(store, windowSystem);
    };
    ProgramRun program(argv[0], options);
    program.window().AUTO_Wechsel_Click();
    return program.exec();
}
