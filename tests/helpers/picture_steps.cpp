// Runs the program, its own start and end, with the settings folder given, and takes steps
// from standard input besides the menu, for compositors whose input no test can drive:
//   picture_steps FOLDER
// Each line is one step; "ok" is printed once the step's frame is handed to the compositor:
//   picture        "Testbild", as from the menu
//   colour INDEX   a colour entry of the menu, counted from 0
//   hide / show    the window goes and comes back full screen (a new surface on Wayland)
//   roundtrip      on Wayland (Qt 6.5 on), what the compositor sent before is read, buffer
//                  releases too, before the next step
//   end            "Ende", as from the menu
// The end of the input ends the program as a signal's request does.
#include "main/program_run.h"
#include "testscreen/test_window.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <wayland-client-core.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
void roundTrip()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>())
        wl_display_roundtrip(wayland->display());
#endif
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    ProgramRun::Options options;
    options.settingsFolder = argv[1];
    ProgramRun program(argv[0], options);
    Farbwacht &window = program.window();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        std::string step;
        if (!std::getline(std::cin, step)) {
            input.setEnabled(false);
            program.requestEnd();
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
        else if (step == "roundtrip")
            roundTrip();
        else if (step == "end")
            window.Ende_Click();
        else
            std::fprintf(stderr, "unknown step: %s\n", step.c_str());
        QCoreApplication::processEvents();
        std::puts("ok");
        std::fflush(stdout);
    });
    return program.exec();
}
