#pragma once

#include "display/display_route.h"
#include "main/qt_messages.h"
#include "settings/settings_store.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

class Farbwacht;
class ProgramEnd;
class QApplication;
class QSessionManager;
class QTranslator;
class WindowSystem;

// What the test helpers change of the program's start; main() takes it as it is.
struct ProgramOptions
{
    QByteArray settingsFolder = SettingsStore::defaultFolder();
    SettingsWaits waits;
    // The window, given the store and the window system it is to own: the program's own
    // where empty; a helper may replace its seams.
    std::function<std::unique_ptr<Farbwacht>(SettingsStore &, WindowSystem *)> makeWindow;
};

// The program from its start to its end, as main() runs it and as the helpers that start it
// for the tests do, so that they run its own start and end.
// The start: a closed standard error costs nothing, an unsound scale factor is dropped and
// the route to the screen's own pixels is chosen before Qt starts; Qt connects (or the
// program says in one line that no display answered), speaks German, the stored settings are
// read, and the window shows them full screen.
// The ways out, each keeping what the user chose:
// | way out                                   | how it ends                                |
// |-------------------------------------------|--------------------------------------------|
// | "Ende", the system's close command        | requestEnd(), through the last window's    |
// |                                           | closing                                    |
// | SIGTERM, SIGHUP, SIGINT                   | requestEnd(), from ProgramEnd; the signal  |
// |                                           | then ends the process                      |
// | the session ends (a logout)               | the session manager asks for the data:     |
// |                                           | what waits is stored; its "die" quits Qt   |
// | the display server goes away              | Qt ends the process; ProgramEnd finishes   |
// |                                           | the store first                            |
// | no display at start                       | status 1, one line (QtMessages)            |
// After the event loop the window goes at once and the store writes what still waits,
// within its exit wait.
class ProgramRun
{
public:
    using Options = ProgramOptions;

    // `programName`: argv[0], which may be null. The program takes no command line: Qt gets
    // the program's name alone, so that none of its options (-platform, -style, ...) comes in
    // that way; Qt's variables still work.
    explicit ProgramRun(char *programName, Options options = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    Farbwacht &window() const { return *m_window; }

    // Runs until a way out, then ends as the table above says; gives main()'s status.
    int exec();

    // The program ends as "Ende" ends it: the window goes, dialogs close, the loop returns.
    void requestEnd();

private:
    void connectWaysOut();
    void sessionSavesData(QSessionManager &manager);

    QtMessages m_messages; // first: Qt's words from its very start on
    char *m_qtArgv[2];
    int m_qtArgc;
    DisplayRoute::Start m_route; // learnt before Qt starts, handed to the window system
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QTranslator> m_german;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ProgramEnd> m_end;
    std::unique_ptr<Farbwacht> m_window;
    bool m_ending = false;
};
