#include "main/program_run.h"

#include "display/scale_factor.h"
#include "main/program_end.h"
#include "platform/window_system.h"
#include "settings/stored_settings.h"
#include "testscreen/test_window.h"
#include "wayland/picture_subsurface.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

#include <csignal>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// With no session bus named (DBUS_SESSION_BUS_ADDRESS unset, no bus in XDG_RUNTIME_DIR),
// libdbus starts one when Qt's accessibility asks for it at start: it forks the process and
// runs dbus-launch from a thread that the window thread waits on without bound (a child
// forked beside a sanitizer's or allocator's lock can hang there for good), and where
// dbus-x11 is installed it leaves a daemon running after the program. A bus of the program's
// own reaches no assistive tool, so none is started: the address names none.
void startNoSessionBus()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus")))
        return; // libdbus takes that one
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

// What must be settled before Qt reads its environment: the route it is to take.
DisplayRoute::Start prepareForQt()
{
    // A message that cannot be written (standard error a pipe whose reader has gone) is
    // dropped: the write fails with EPIPE instead of ending the process before it shows, or
    // with the user's last choice unwritten. Qt's display connections ask for no signal.
    std::signal(SIGPIPE, SIG_IGN);
    startNoSessionBus();
    dropUnsoundScaleFactor();
    return DisplayRoute::applyBeforeQtStarts(PictureSubsurface::built());
}

} // namespace

ProgramRun::ProgramRun(char *programName, Options options)
    : m_qtArgv{programName, nullptr}
    , m_qtArgc(programName ? 1 : 0)
    , m_route(prepareForQt())
{
    m_app = std::make_unique<QApplication>(m_qtArgc, m_qtArgv);
    m_messages.connected();
    // On Wayland the compositor finds the window's icon and name through this desktop entry.
    QGuiApplication::setDesktopFileName(u"org.example.farbwacht"_s);
    // The program speaks German, so Qt's own dialogs (the colour chooser) do too.
    m_german = std::make_unique<QTranslator>();
    if (m_german->load(QLocale(QLocale::German), u"qtbase"_s, u"_"_s,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(m_german.get());

    m_store = std::make_unique<SettingsStore>(options.settingsFolder, options.waits);
    // Nothing is on the screen yet that could lock anyone out: the start waits for a disk
    // that is waking up, so the stored choice is the first thing shown. A signal meanwhile
    // ends the process at once, as it would without the program's handling: nothing has been
    // chosen yet that could be lost, and nothing is written.
    m_store->load(StoredSettings::applications());
    m_end = std::make_unique<ProgramEnd>(*m_store);
    // The windowing system beyond Qt, chosen once from what the route learnt.
    WindowSystem *windowSystem =
        WindowSystem::forQt({std::move(m_route.wayland), m_route.pictureSurface}, nullptr);
    m_window = options.makeWindow ? options.makeWindow(*m_store, windowSystem)
                                  : std::make_unique<Farbwacht>(*m_store, windowSystem);
    connectWaysOut();
    m_window->Form_Load();
    m_window->showFullScreenAtPointer();
}

ProgramRun::~ProgramRun() = default;

void ProgramRun::connectWaysOut()
{
    // "Ende" and the system's close command close the window; the end is then ours, not Qt's.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qGuiApp, &QGuiApplication::lastWindowClosed, m_window.get(),
                     [this] { requestEnd(); });
    // A signal ends the program as "Ende" does; a dialog open then closes too.
    QObject::connect(m_end.get(), &ProgramEnd::endRequested, m_window.get(),
                     [this] { requestEnd(); });
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, m_window.get(),
                     [this](QSessionManager &manager) { sessionSavesData(manager); });
}

void ProgramRun::requestEnd()
{
    m_ending = true;
    m_window->hide();
    QCoreApplication::exit(0);
}

void ProgramRun::sessionSavesData(QSessionManager &)
{
    // The session ends, and its manager may end the process without a word once the program
    // says it has saved: what waits is on the disk before that, as far as it answers within
    // the exit wait. The window stays, as the logout may still be cancelled.
    m_store->flush(m_store->waits().exit);
}

int ProgramRun::exec()
{
    // An end asked for before the loop (a signal while the colour chooser of the start was
    // open) ends the loop that follows too.
    const int code = m_ending ? 0 : QApplication::exec();
    // The window is gone from the screen at once; what the last moments saved is then
    // written for as long as the disk needs, within the store's exit wait.
    m_window.reset();
    QCoreApplication::processEvents();
    m_store->finish();
    m_end->passOnSignal();
    // Qt 6.4's Wayland client now and then deadlocks while it takes down its connection (its
    // event thread waits for a read that never comes), and the process stays behind after
    // "Ende"; it also leaves some of its objects to the end of the process. Every setting is
    // on disk by now, so on Wayland the program leaves without that.
    if (QGuiApplication::platformName() == "wayland"_L1)
        std::_Exit(code);
    return code;
}
