#pragma once

#include <QObject>

#include <functional>

class QWidget;

// What gets the test window's first frame out early, in one place, since it leans on how Qt
// paints. Work that can wait for the first frame (measuring text starts the font system,
// which costs milliseconds of CPU and megabytes) is run once that frame is on the screen.
class FirstFrame : public QObject
{
public:
    // Watches the widgets that may paint the first frame (the window, or in picture mode the
    // picture over it) and calls `then` once that frame has been handed to the windowing
    // system (`then` may wait until the display has drawn it).
    FirstFrame(QWidget *window, QWidget *picture, std::function<void()> then);

    bool painted() const { return m_painted; }

    // Qt posts a repaint of a child widget that is shown, and paints it in a frame of its own
    // after the current one, whose flush first waits for the X server. Taking the posted
    // repaint at once puts the child into the frame under way.
    static void paintWithThisFrame(QWidget *shownChild);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void afterFirstFrame();

    QWidget *const m_window;
    QWidget *const m_picture;
    const std::function<void()> m_then;
    bool m_painted = false;
};
