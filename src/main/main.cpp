#include "display/display_route.h"
#include "main/no_display.h"
#include "main/program_end.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "display/scale_factor.h"
#include "testscreen/test_window.h"
#include "wayland/picture_subsurface.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    // A message that cannot be written (standard error a pipe whose reader has gone) is
    // dropped: the write fails with EPIPE instead of ending the process before it shows, or
    // with the user's last choice unwritten. Qt's display connections ask for no signal.
    std::signal(SIGPIPE, SIG_IGN);
    dropUnsoundScaleFactor();
    DisplayRoute::Start route = DisplayRoute::applyBeforeQtStarts(PictureSubsurface::built());
    // The program takes no command line: Qt gets the program's name alone, so that none of
    // its options (-platform, -style, ...) comes in that way; Qt's variables still work.
    int qtArgc = std::min(argc, 1);
    std::optional<NoDisplayMessage> noDisplay(std::in_place);
    QApplication app(qtArgc, argv);
    noDisplay.reset();
    // On Wayland the compositor finds the window's icon and name through this desktop entry.
    QGuiApplication::setDesktopFileName(u"org.example.farbwacht"_s);
    // The program speaks German, so Qt's own dialogs (the colour chooser) do too.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), u"qtbase"_s, u"_"_s,
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    int code = 0;
    {
        SettingsStore store;
        // Nothing is on the screen yet that could lock anyone out: the start waits for a disk
        // that is waking up, so the stored choice is the first thing shown. A signal meanwhile
        // ends the process at once, as it would without the program's handling: nothing has
        // been chosen yet that could be lost, and nothing is written.
        store.load(StoredSettings::applications());
        ProgramEnd end(store);
        {
            Farbwacht window(store);
            // A signal ends the program as "Ende" does; a dialog open then closes too.
            QObject::connect(&end, &ProgramEnd::endRequested, &window, [&window] {
                window.hide();
                QCoreApplication::exit(0);
            });
            window.Form_Load();
            window.showFullScreenAtPointer(std::move(route.wayland), route.pictureSurface);
            code = app.exec();
        }
        // The window is gone from the screen at once; what the last moments saved is then
        // written for as long as the disk needs, within the store's exit wait.
        QCoreApplication::processEvents();
        store.finish();
        end.passOnSignal();
    }
    // Qt 6.4's Wayland client now and then deadlocks while it takes down its connection (its
    // event thread waits for a read that never comes), and the process stays behind after
    // "Ende". Every setting is on disk by now, so on Wayland the program leaves without that.
    if (QGuiApplication::platformName() == "wayland"_L1)
        std::_Exit(code);
    return code;
}
