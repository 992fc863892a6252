#pragma once

class QWidget;

// Asks the window manager to leave the window out of task bars and pagers. Qt has no window
// flag for this, so on X11 the EWMH state is set on the native window before it is mapped;
// Qt keeps such extra states when it adds its own. Elsewhere it does nothing.
void keepOutOfTaskbar(QWidget *window);
