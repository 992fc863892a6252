#include "wayland/told_geometry.h"

#include <QEvent>
#include <QWindow>
#include <qpa/qplatformwindow.h>

ToldGeometry *ToldGeometry::follow(QWindow *window)
{
    return window ? new ToldGeometry(window) : nullptr;
}

ToldGeometry::ToldGeometry(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    m_window->installEventFilter(this);
}

bool ToldGeometry::eventFilter(QObject *, QEvent *event)
{
    QPlatformWindow *platform = m_window->handle();
    if (!platform || !platform->isExposed())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Resized while exposed: Qt told the compositor itself.
        m_told = platform->geometry();
        break;
    case QEvent::Expose:
        // Exposed again, and resized while not: the window's own geometry, set once more,
        // is told now, ahead of the frame Qt draws for this exposure.
        if (platform->geometry() != m_told) {
            m_told = platform->geometry();
            platform->setGeometry(m_told);
        }
        break;
    default:
        break;
    }
    return false;
}
