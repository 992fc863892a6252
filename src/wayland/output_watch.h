#pragma once

#include "display/wayland_outputs.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

// The compositor's outputs asked on Qt's own connection, on an event queue of the program's
// own that nothing but this object dispatches, so that the window and the questions after the
// start share one connection. Qt 6.4 gives its connection only through its private QPA
// header; a build without it asks on a connection of its own each time.
class OutputWatch : public QObject
{
public:
    using Answer = std::function<void(const std::optional<WaylandDisplay> &)>;

    // The watch on Qt's connection; nothing where the build or Qt has none.
    static OutputWatch *onQtsConnection(QObject *parent);

    // Asks for the outputs as they stand now: `answer` gets them once the compositor has told
    // all, or nothing when it has not within `bound`. Nothing waits meanwhile; one question
    // at a time.
    virtual void ask(std::chrono::milliseconds bound, Answer answer) = 0;

protected:
    using QObject::QObject;
};
