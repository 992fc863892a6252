#pragma once

#include "platform/window_system.h"

// Qt's own answers alone: for the offscreen platform and a display server that is neither X
// nor Wayland.
class PlainWindowSystem final : public WindowSystem
{
public:
    using WindowSystem::WindowSystem;

    std::optional<QRect> screenPixels(const QScreen *) const override { return std::nullopt; }
    bool placesWindows() const override { return false; }
    void placeWindow(QWidget *, const QRect &) override {}
    void screenChanged() override {}
    bool screenPixelsComing() const override { return false; }
    void followShownWindow(QWidget *) override {}
    void keepOutOfTaskbar(QWidget *) override {}
    void setInTaskbar(QWidget *, bool) override {}
    std::optional<QPoint> pointerPixels(QWidget *) const override { return std::nullopt; }
    void waitForDisplay() const override {}
    bool picturesBelow() const override { return false; }
    PictureSubsurface *followPicture(StretchedPicture *) override { return nullptr; }
};
