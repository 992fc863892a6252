/*
 * Watches two widgets for the first paint event that either receives, then runs a callback once
 * from the event loop. The filters are removed at that paint, so later events no longer pass
 * through here.
 */
#include "testscreen/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FirstFrame::FirstFrame(QWidget *window, QWidget *picture, std::function<void()> then)
    : QObject(window)
    , m_window(window)
    , m_picture(picture)
    , m_then(std::move(then))
{
    m_window->installEventFilter(this);
    m_picture->installEventFilter(this);
}

void FirstFrame::paintWithThisFrame(QWidget *shownChild)
{
    QCoreApplication::sendPostedEvents(shownChild, QEvent::UpdateLater);
}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        // Set before the widget handles the event, so painted() is already true while the first
        // frame is being drawn.
        m_painted = true;
        m_window->removeEventFilter(this);
        m_picture->removeEventFilter(this);
        // Queued, so it runs once this frame has been handed to the windowing system.
        QMetaObject::invokeMethod(this, &FirstFrame::afterFirstFrame, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrame::afterFirstFrame()
{
    m_then();
}
