#include "main/qt_messages.h"

#include "main/program_end.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// A message handler is a plain function, called from whatever thread logs: what it needs is
// kept here, for the one handler the program installs.
struct HandlerState
{
    std::atomic<QtMessageHandler> before = nullptr;
    std::atomic<bool> connecting = true;
};

HandlerState &handlerState()
{
    static HandlerState state;
    return state;
}

QByteArray displayNamed(const char *variable)
{
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArray("none named") : value;
}

[[noreturn]] void endWithoutDisplay()
{
    std::fprintf(stderr,
                 "farbwacht: no display answered (Wayland compositor: %s; X server: %s); "
                 "the program ends\n",
                 displayNamed("WAYLAND_DISPLAY").constData(), displayNamed("DISPLAY").constData());
    std::_Exit(1);
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    HandlerState &state = handlerState();
    if (type == QtFatalMsg && state.connecting)
        endWithoutDisplay();
    // Qt 6.4's Wayland client calls _exit(1) right after "The Wayland connection broke. Did
    // the Wayland compositor die?" or "The Wayland connection experienced a fatal error".
    if (type == QtFatalMsg || message.startsWith("The Wayland connection "_L1))
        ProgramEnd::finishStore();
    if (const QtMessageHandler before = state.before)
        before(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

QtMessages::QtMessages()
{
    handlerState().connecting = true;
    handlerState().before = qInstallMessageHandler(onQtMessage);
}

QtMessages::~QtMessages()
{
    qInstallMessageHandler(handlerState().before.exchange(nullptr));
}

void QtMessages::connected()
{
    handlerState().connecting = false;
}
