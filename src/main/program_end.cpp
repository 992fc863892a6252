#include "main/program_end.h"

#include "settings/settings_store.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler and an exit handler take no object, so what they need is known
// process-wide: signals and exit() are process-wide events, and this is the one place that
// handles them.
std::atomic<int> &signalPipe()
{
    static std::atomic<int> fd = -1;
    return fd;
}

// The store that ends with the process; read and set under finishing() alone.
SettingsStore *&storeToFinishAtExit()
{
    static SettingsStore *store = nullptr;
    return store;
}

// Runs in whatever thread the signal came to: it only passes the number on to the window
// thread's event loop.
void onEndingSignal(int number)
{
    const int savedErrno = errno;
    // The first ending signal asks for a tidy end; any second one, of whatever kind, ends the
    // process at once (SA_RESETHAND would reset only the kind that came).
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    for (const int each : kEndingSignals)
        ::sigaction(each, &ending, nullptr);
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe().load(), &byte, 1);
    errno = savedErrno;
}

// Guards the store that finishes at the end. Qt may end the process from two threads at once
// (its Wayland client from its event thread and from the window thread): the second waits
// here until the first has finished the store, instead of ending the process under it, and
// the store is not destroyed while either uses it.
std::mutex &finishing()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

ProgramEnd::ProgramEnd(SettingsStore &store, QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalPipe() = m_pipe[1];
        m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProgramEnd::onSignal);
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int number : kEndingSignals)
            ::sigaction(number, &action, nullptr);
    }
    // Without a pipe the signals end the program at once, as they would anyway.
    static const bool registered = std::atexit(ProgramEnd::finishStore) == 0;
    if (registered) {
        const std::lock_guard lock(finishing());
        storeToFinishAtExit() = &store;
    }
}

ProgramEnd::~ProgramEnd()
{
    {
        const std::lock_guard lock(finishing());
        storeToFinishAtExit() = nullptr;
    }
    if (m_pipe[0] < 0)
        return;
    for (const int number : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == onEndingSignal)
            std::signal(number, SIG_DFL);
    }
    signalPipe() = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ProgramEnd::onSignal()
{
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (m_signal == 0) {
            m_signal = number;
            emit endRequested();
        }
    }
}

void ProgramEnd::finishStore()
{
    const std::lock_guard lock(finishing());
    if (SettingsStore *store = storeToFinishAtExit())
        store->finish();
}

void ProgramEnd::passOnSignal()
{
    if (m_signal == 0)
        return;
    std::signal(m_signal, SIG_DFL);
    std::raise(m_signal);
}

#include "moc_program_end.cpp"
