#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

class QScreen;
class QWidget;

// What the window needs from the X server beyond Qt, asked directly; elsewhere it does
// nothing or gives nothing.
namespace NativeWindow {

// Asks the window manager to leave the window out of task bars and pagers. Qt has no window
// flag for this, so the EWMH state is set on the native window before it is mapped; Qt keeps
// such extra states when it adds its own.
void keepOutOfTaskbar(QWidget *window);

// Puts a mapped or minimised window into the task bar and pager, or takes it out again, by
// asking the window manager (an EWMH state change of a window it manages).
void setInTaskbar(QWidget *window, bool shown);

// The pointer's position over the window in device pixels, as the X server has it. With
// display scaling Qt hands out mouse positions already rounded to scaled units, from which
// the device pixel cannot be recovered.
std::optional<QPoint> pointerInDevicePixels(QWidget *window);

// The screen's place and size on the desktop in device pixels, as the X server's RandR
// monitors have them. Qt keeps a screen's top-left corner in device pixels, so that finds it.
// Nothing elsewhere (on Wayland the placement takes the compositor's outputs).
std::optional<QRect> screenInDevicePixels(const QScreen *screen);

// Whether setDeviceGeometry() places the window: on X11, not on Wayland, where the
// compositor alone places windows.
bool placesInDevicePixels();

// Places the native window on that rectangle, which Qt's rounded scaled units may miss by a
// pixel.
void setDeviceGeometry(QWidget *window, const QRect &pixels);

// Returns once the X server has carried out every request sent so far, so a frame just
// handed over is on the screen.
void waitForDisplay();

} // namespace NativeWindow
