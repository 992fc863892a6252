/*
 * Filters the window's state changes and acts only when its minimised state flips. With another
 * modal widget active, a zero timer restores both from the event loop; otherwise the window gets a
 * task-bar entry until it is back.
 */
#include "placement/minimised_window.h"

#include "platform/window_system.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

MinimisedWindow::MinimisedWindow(QWidget *window, WindowSystem &windowSystem)
    : QObject(window)
    , m_window(window)
    , m_windowSystem(windowSystem)
{
    window->installEventFilter(this);
}

bool MinimisedWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::WindowStateChange)
        return false;
    const bool minimised = m_window->isMinimized();
    // Changes such as leaving full screen arrive here too, with the minimised state unchanged.
    if (minimised == m_minimised)
        return false;
    m_minimised = minimised;
    if (minimised) {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog && dialog != m_window) {
            // After the window manager has finished taking both down.
            QTimer::singleShot(0, this, &MinimisedWindow::bringBackWithDialog);
        } else {
            m_windowSystem.setInTaskbar(m_window, true);
            m_inTaskbar = true;
        }
    } else if (m_inTaskbar) {
        // Reached only if the entry was added above, not after a return with a dialog.
        m_windowSystem.setInTaskbar(m_window, false);
        m_inTaskbar = false;
    }
    return false;
}

void MinimisedWindow::bringBackWithDialog()
{
    // The window may have come back before the timer fired.
    if (!m_window->isMinimized())
        return;
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized)
                             | Qt::WindowFullScreen);
    m_window->show();
    // Looked up afresh, as the dialog may have closed since.
    if (QWidget *dialog = QApplication::activeModalWidget(); dialog && dialog != m_window) {
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}

#include "moc_minimised_window.cpp"
