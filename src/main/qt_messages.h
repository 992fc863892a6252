#pragma once

// Qt's messages, from before Qt connects to a display to the end of the program, pass one
// handler, which acts on the two kinds that end the process:
// - while Qt connects, its fatal message: where neither a Wayland compositor nor an X server
//   answers, Qt aborts with a word about reinstalling the program. The program says instead,
//   in one line, that no display answered, and ends with status 1;
// - later, a fatal message and Qt 6.4's words just before it ends the process from its Wayland
//   thread without exit handlers: the store finishes first (ProgramEnd::finishStore()).
// Every other message goes on to the handler that was there before.
class QtMessages
{
public:
    QtMessages();
    ~QtMessages();
    QtMessages(const QtMessages &) = delete;
    QtMessages &operator=(const QtMessages &) = delete;

    // Qt has connected to its display: a fatal message is no longer a missing display.
    void connected();
};
