#include "main/no_display.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// A message handler is a plain function: the one it passes the other messages to is kept
// here, for the moments that Qt connects.
QtMessageHandler &qtsHandlerWhileConnecting()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

QByteArray displayNamed(const char *variable)
{
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArray("none named") : value;
}

void endWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (qtsHandlerWhileConnecting())
            qtsHandlerWhileConnecting()(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    std::fprintf(stderr,
                 "farbwacht: no display answered (Wayland compositor: %s; X server: %s); "
                 "the program ends\n",
                 displayNamed("WAYLAND_DISPLAY").constData(), displayNamed("DISPLAY").constData());
    std::_Exit(1);
}

} // namespace

NoDisplayMessage::NoDisplayMessage()
{
    qtsHandlerWhileConnecting() = qInstallMessageHandler(endWithoutDisplay);
}

NoDisplayMessage::~NoDisplayMessage()
{
    qInstallMessageHandler(qtsHandlerWhileConnecting());
}
