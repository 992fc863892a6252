#pragma once

#include <QObject>

class WindowSystem;
class QWidget;

// What becomes of the test window when the window manager minimises it. It has no task-bar
// entry, so nothing would show where it went:
// - Minimised together with a dialog (openbox and others take a modal dialog's parent down
//   with it, whatever the user minimised), both come back at once: the user hid a dialog,
//   and the test window waits for it.
// - Minimised on its own (a window-manager shortcut), it shows in the task bar until it is
//   back, as any minimised window does, and covers the screen again from there.
class MinimisedWindow : public QObject
{
    Q_OBJECT

public:
    MinimisedWindow(QWidget *window, WindowSystem &windowSystem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bringBackWithDialog();

    QWidget *const m_window;
    WindowSystem &m_windowSystem;
    bool m_minimised = false;
    bool m_inTaskbar = false;
};
