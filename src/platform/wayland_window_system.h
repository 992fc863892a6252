#pragma once

#include "platform/window_system.h"

#include <chrono>
#include <vector>

// Wayland: the screens' own pixels are the compositor's outputs' modes, which Qt does not
// tell. The start learnt them; when a screen changes they are asked again within a bound, on
// Qt's own connection where Qt gives it (else on a connection of their own, off the window
// thread), and a compositor that stays silent is asked again with growing patience, the
// screens' pixels unknown meanwhile. The compositor alone places windows. The test picture
// gets its own surface where the route has one ready.
class OutputWatch;

class WaylandWindowSystem final : public WindowSystem
{
public:
    WaylandWindowSystem(Start start, QObject *parent);

    std::optional<QRect> screenPixels(const QScreen *screen) const override;
    bool placesWindows() const override { return false; }
    void placeWindow(QWidget *, const QRect &) override {}
    void screenChanged() override;
    bool screenPixelsComing() const override;
    void followShownWindow(QWidget *window) override;
    void keepOutOfTaskbar(QWidget *) override {} // a Wayland window has no task-bar state
    void setInTaskbar(QWidget *, bool) override {}
    std::optional<QPoint> pointerPixels(QWidget *) const override { return std::nullopt; }
    void waitForDisplay() const override {}
    bool picturesBelow() const override { return m_pictureSurface; }
    PictureSubsurface *followPicture(StretchedPicture *picture) override;

private:
    void askForOutputs();
    void outputsAnswered(const std::optional<WaylandDisplay> &outputs);
    // The last question about the outputs went unanswered: what they said before may be old.
    bool outputsUnanswered() const;
    // Says once, at warning level, of each output that newly stands at a scale where the
    // compositor leaves a column of every window out.
    void warnOfShortOutputs();

    std::optional<WaylandDisplay> m_outputs;
    std::vector<WaylandOutput> m_shortOutputs; // as they stood when last warned of
    const bool m_pictureSurface;
    OutputWatch *const m_watch; // on Qt's connection; nothing where Qt gives none
    std::chrono::milliseconds m_outputsBound; // the patience of the next question
    bool m_asking = false;   // a question runs
    bool m_askAgain = false; // ... and a screen changed after it began
};
