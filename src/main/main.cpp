#include "settings/settings_store.h"
#include "testscreen/test_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program speaks German, so Qt's own dialogs (the colour chooser) do too.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    SettingsStore store;
    Farbwacht window(store);
    window.Form_Load();
    window.showFullScreenAtPointer();
    return app.exec();
}
