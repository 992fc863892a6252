#pragma once

#include "platform/window_system.h"

#include <xcb/xcb.h>

// X11, asked through Qt's own connection to the X server: the screens' own pixels come from
// RandR's monitors, the pointer from the server, and the window is placed on those pixels,
// which Qt's rounded scaled units may miss by one.
class X11WindowSystem final : public WindowSystem
{
public:
    X11WindowSystem(xcb_connection_t *connection, QObject *parent);

    std::optional<QRect> screenPixels(const QScreen *screen) const override;
    bool placesWindows() const override { return true; }
    void placeWindow(QWidget *window, const QRect &pixels) override;
    void screenChanged() override {} // RandR is asked at each look
    bool screenPixelsComing() const override { return false; }
    void followShownWindow(QWidget *) override {} // the X server keeps what Qt sets
    void keepOutOfTaskbar(QWidget *window) override;
    void setInTaskbar(QWidget *window, bool shown) override;
    std::optional<QPoint> pointerPixels(QWidget *window) const override;
    void waitForDisplay() const override;
    bool picturesBelow() const override { return false; }
    PictureSubsurface *followPicture(StretchedPicture *) override { return nullptr; }

private:
    xcb_connection_t *const m_connection; // Qt's, which outlives the window
};
