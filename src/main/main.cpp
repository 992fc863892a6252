#include "display/display_route.h"
#include "settings/settings_store.h"
#include "testscreen/scale_factor.h"
#include "testscreen/test_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <chrono>
#include <cstdlib>

int main(int argc, char *argv[])
{
    dropUnsoundScaleFactor();
    DisplayRoute::applyBeforeQtStarts();
    QApplication app(argc, argv);
    // On Wayland the compositor finds the window's icon and name through this desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.farbwacht"));
    // The program speaks German, so Qt's own dialogs (the colour chooser) do too.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    SettingsStore store;
    Farbwacht window(store);
    window.Form_Load();
    window.showFullScreenAtPointer();
    const int code = app.exec();
    // What the last moments saved reaches the disk before the program leaves; a disk that
    // does not answer within a second does not hold the program back.
    store.flush(std::chrono::seconds(1));
    // Qt 6.4's Wayland client now and then deadlocks while it takes down its connection (its
    // event thread waits for a read that never comes), and the process stays behind after
    // "Ende". Every setting is on disk by now, so on Wayland the program leaves without that.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        std::_Exit(code);
    return code;
}
