#include "placement/screen_placement.h"

#include "platform/window_system.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The finest step of a Wayland position (wl_fixed_t), in scaled units.
constexpr qreal kWaylandUnit = 1.0 / 256;

} // namespace

ScreenPlacement::ScreenPlacement(QWidget *window, WindowSystem &windowSystem)
    : QObject(window)
    , m_window(window)
    , m_windowSystem(windowSystem)
{
    connect(&m_windowSystem, &WindowSystem::screenPixelsChanged, this,
            &ScreenPlacement::screenPixelsTold);
}

QScreen *ScreenPlacement::screen() const
{
    if (m_screen)
        return m_screen;
    QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos());
    return underPointer ? underPointer : QGuiApplication::primaryScreen();
}

void ScreenPlacement::coverScreenAtPointer()
{
    QScreen *screen = this->screen();
    watch(screen);
    readScreen();
    m_window->setGeometry(screen->geometry());
    m_windowSystem.keepOutOfTaskbar(m_window);
    m_window->showFullScreen();
    m_windowSystem.followShownWindow(m_window);
    placeOnScreenPixels();

    connect(m_window->windowHandle(), &QWindow::screenChanged, this, [this](QScreen *now) {
        if (now && now != m_screen)
            cover(now);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenPlacement::screenGone);
}

void ScreenPlacement::cover(QScreen *screen)
{
    m_windowSystem.screenChanged();
    watch(screen);
    readScreen();
    m_window->setGeometry(screen->geometry());
    placeOnScreenPixels();
}

void ScreenPlacement::watch(QScreen *screen)
{
    if (screen == m_screen)
        return;
    disconnect(m_screenModes);
    m_screen = screen;
    // A monitor is tested in more than one mode: the window follows its screen's changes.
    m_screenModes = connect(screen, &QScreen::geometryChanged, this, [this] {
        if (m_screen)
            cover(m_screen);
    });
}

void ScreenPlacement::screenGone(QScreen *screen)
{
    if (screen != m_screen)
        return;
    // Qt moves the window to another screen, but keeps its place on the desktop, where no
    // screen shows it any more. The primary screen is taken where it is left.
    QScreen *next = QGuiApplication::primaryScreen();
    if (next == screen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        const auto other = std::find_if(screens.cbegin(), screens.cend(),
                                        [screen](const QScreen *each) { return each != screen; });
        next = other != screens.cend() ? *other : nullptr;
    }
    if (next)
        cover(next);
}

void ScreenPlacement::readScreen()
{
    m_screenSize = m_screen->geometry().size();
    // Unscaled, Qt's sizes are the screen's pixels already: no round trip to the server, and
    // no placing of the window beyond what Qt does.
    m_screenPixels = m_screen->devicePixelRatio() == 1.0 ? std::nullopt
                                                         : m_windowSystem.screenPixels(m_screen);
    m_screenPixelsComing = !m_screenPixels && m_screen->devicePixelRatio() != 1.0
                           && m_windowSystem.screenPixelsComing();
    // On X11 the window is placed on the screen's pixels; on Wayland its buffer is Qt's
    // scaled size times Qt's scale, whatever the compositor makes of it.
    m_bufferInScreenPixels = m_screenPixels && m_windowSystem.placesWindows();
}

void ScreenPlacement::screenPixelsTold()
{
    if (!m_screen)
        return;
    const std::optional<QRect> before = m_screenPixels;
    const bool comingBefore = m_screenPixelsComing;
    readScreen();
    // Only a Wayland compositor tells them late, and it places windows itself: the sizes are
    // all that change.
    if (m_screenPixels != before || m_screenPixelsComing != comingBefore)
        emit screenPixelsChanged();
}

void ScreenPlacement::placeOnScreenPixels()
{
    if (m_screenPixels && m_windowSystem.placesWindows())
        m_windowSystem.placeWindow(m_window, *m_screenPixels);
}

ScreenPlacement::Pixels ScreenPlacement::pixels(QSize size) const
{
    Pixels pixels;
    if (m_screenPixels && size == m_screenSize)
        pixels.told = m_screenPixels->size();
    pixels.coming = m_screenPixelsComing;
    pixels.device = pixels.told.value_or((QSizeF(size) * m_window->devicePixelRatioF()).toSize());
    if (m_bufferInScreenPixels)
        pixels.buffer = pixels.device;
    return pixels;
}

QPoint ScreenPlacement::pointerPixels(const QPointF &scaled, bool askServer,
                                      bool fractional) const
{
    // On Wayland the output's pixels give the scale: Qt 6.4 scales by the next whole number,
    // which is not the desktop's 1.25. On X11 Qt's own factor is what divided the positions.
    QPointF factor(m_window->devicePixelRatioF(), m_window->devicePixelRatioF());
    if (m_screenPixels && !m_bufferInScreenPixels && !m_screenSize.isEmpty())
        factor = QPointF(qreal(m_screenPixels->width()) / m_screenSize.width(),
                         qreal(m_screenPixels->height()) / m_screenSize.height());
    // A rounded position is off by up to half a unit: the nearest pixel is the best guess. A
    // fractional one names the pixel it lies in, but Wayland cuts positions down to 1/256 of a
    // unit (device pixel 3 at 1.25 arrives as 2.3984, times 1.25 is 2.998): that much is
    // given back before the fraction is dropped.
    const auto pixel = [fractional](qreal position, qreal ratio) {
        return fractional ? int(std::floor((position + kWaylandUnit) * ratio))
                          : qRound(position * ratio);
    };
    const QPoint computed(pixel(scaled.x(), factor.x()), pixel(scaled.y(), factor.y()));
    if (!askServer)
        return computed;
    return m_windowSystem.pointerPixels(m_window).value_or(computed);
}

#include "moc_screen_placement.cpp"
