#pragma once

#include <QObject>

class QSocketNotifier;
class SettingsStore;

// The ways out that come from outside the program, while the window shows:
// - SIGTERM, SIGHUP and SIGINT (a session's logout, a closed terminal, Ctrl+C) ask for the
//   end as "Ende" does (endRequested()); once the store has finished, the signal ends the
//   process as it would have, so that the exit status still names it. A second signal, of
//   any of the three kinds, ends it at once. Before this object exists (while Qt connects to
//   a display that does not answer, or the start waits for the first read of the settings)
//   they end it at once too.
// - When its connection to the display server breaks, Qt ends the process from inside: on
//   X11 with exit() in the event loop, and the store finishes in an exit handler; on Wayland
//   (Qt 6.4) with _exit(1) from its event thread right after its warning, and the store
//   finishes as that warning is logged (QtMessages). A fatal message of Qt's finishes the
//   store before it aborts the process, too.
class ProgramEnd : public QObject
{
    Q_OBJECT

public:
    explicit ProgramEnd(SettingsStore &store, QObject *parent = nullptr);
    ~ProgramEnd() override;
    ProgramEnd(const ProgramEnd &) = delete;
    ProgramEnd &operator=(const ProgramEnd &) = delete;

    // Once the store has finished: the signal that ended the program, if one did, ends the
    // process now.
    void passOnSignal();

    // Finishes the store of the ProgramEnd that exists, from any thread, before Qt ends the
    // process without running destructors; a second caller waits until the first is done.
    static void finishStore();

signals:
    // A signal asks the program to end.
    void endRequested();

private:
    void onSignal();

    int m_pipe[2] = {-1, -1}; // the signal handler writes each signal's number to [1]
    QSocketNotifier *m_notifier = nullptr;
    int m_signal = 0; // the first one that came
};
