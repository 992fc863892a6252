// Runs the test window as the program does, route and all, and takes its steps from standard
// input instead of the menu, for compositors whose input no test can drive:
//   picture_steps FOLDER       (the settings folder)
// Each line is one step; "ok" is printed once the step's frame is handed to the compositor:
//   picture        "Testbild", as from the menu
//   colour INDEX   a colour entry of the menu, counted from 0
//   hide / show    the window goes and comes back full screen (a new surface on Wayland)
#include "display/display_route.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "testscreen/test_window.h"
#include "wayland/picture_subsurface.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    DisplayRoute::Start route = DisplayRoute::applyBeforeQtStarts(PictureSubsurface::built());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    store.load(StoredSettings::applications());
    Farbwacht window(store);
    window.Form_Load();
    window.showFullScreenAtPointer(std::move(route.wayland), route.pictureSurface);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        std::string step;
        if (!std::getline(std::cin, step)) {
            QCoreApplication::quit();
            return;
        }
        if (step == "picture")
            window.Testbild_Click();
        else if (step.rfind("colour ", 0) == 0)
            window.ColorIndex_Click(qint16(std::stoi(step.substr(7))));
        else if (step == "hide")
            window.hide();
        else if (step == "show")
            window.showFullScreen();
        else
            std::fprintf(stderr, "unknown step: %s\n", step.c_str());
        QCoreApplication::processEvents();
        std::puts("ok");
        std::fflush(stdout);
    });
    const int code = app.exec();
    // As the program does: Qt 6.4's Wayland client may deadlock while it takes down its
    // connection, and leaves some of its objects to the end of the process (LeakSanitizer
    // counts 7 under weston without the picture's surface).
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        std::_Exit(code);
    return code;
}
