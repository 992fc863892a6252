#include "settings/settings_store.h"
#include "testscreen/test_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SettingsStore store;
    Farbwacht window(store);
    window.Form_Load();
    window.showFullScreenAtPointer();
    return app.exec();
}
