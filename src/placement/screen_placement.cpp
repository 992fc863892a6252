#include "placement/screen_placement.h"

#include "display/display_log.h"
#include "placement/native_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The finest step of a Wayland position (wl_fixed_t), in scaled units.
constexpr qreal kWaylandUnit = 1.0 / 256;

bool onWayland()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

} // namespace

ScreenPlacement::ScreenPlacement(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_outputsBound(kOutputsFirstBound)
{
}

void ScreenPlacement::setWaylandOutputs(std::optional<WaylandDisplay> outputs)
{
    m_outputs = std::move(outputs);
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
    // The start asked the compositor unless the user named the platform.
    if (onWayland() && !m_outputs)
        askForOutputs();
    watch(screen);
    readScreen();
    m_window->setGeometry(screen->geometry());
    NativeWindow::keepOutOfTaskbar(m_window);
    m_window->showFullScreen();
    placeOnScreenPixels();

    connect(m_window->windowHandle(), &QWindow::screenChanged, this, [this](QScreen *now) {
        if (now && now != m_screen)
            cover(now);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenPlacement::screenGone);
}

void ScreenPlacement::cover(QScreen *screen)
{
    // A new mode, scale or screen: what the compositor said at start may be old now.
    if (onWayland())
        askForOutputs();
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
    if (m_screen->devicePixelRatio() == 1.0)
        m_screenPixels = std::nullopt;
    else if (onWayland())
        m_screenPixels = waylandScreenPixels();
    else
        m_screenPixels = NativeWindow::screenInDevicePixels(m_screen);
    // On X11 the window is placed on the screen's pixels; on Wayland its buffer is Qt's
    // scaled size times Qt's scale, whatever the compositor makes of it.
    m_bufferInScreenPixels = m_screenPixels && NativeWindow::placesInDevicePixels();
}

std::optional<QRect> ScreenPlacement::waylandScreenPixels() const
{
    // A Wayland client sees no desktop coordinates, so only the size is the output's own.
    const auto pixels = m_outputs && !outputsUnanswered()
                            ? outputPixels(*m_outputs, m_screen->name())
                            : std::nullopt;
    if (!pixels)
        return std::nullopt;
    return QRect(m_screen->geometry().topLeft(), *pixels);
}

void ScreenPlacement::askForOutputs()
{
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    auto answer = std::make_shared<std::optional<WaylandDisplay>>();
    QThread *query = QThread::create(
        [answer, bound = m_outputsBound] { *answer = readWaylandDisplay(bound); });
    connect(query, &QThread::finished, query, &QObject::deleteLater);
    connect(query, &QThread::finished, this, [this, answer] {
        m_asking = false;
        outputsAnswered(*answer);
    });
    query->start();
}

void ScreenPlacement::outputsAnswered(const std::optional<WaylandDisplay> &outputs)
{
    if (outputs) {
        m_outputs = outputs;
        m_outputsBound = kOutputsFirstBound;
    } else {
        // The last answer served while the question was out; the change it was asked for
        // may have made it old, so the screen's pixels are unknown until the next answer.
        if (!outputsUnanswered())
            qCInfo(lcDisplay, "output query: no answer within %lld ms, asking again",
                   static_cast<long long>(m_outputsBound.count()));
        m_outputsBound = outputsBoundAfterSilence(m_outputsBound);
    }
    if (m_askAgain || !outputs) {
        m_askAgain = false;
        askForOutputs();
    }
    if (!m_screen)
        return;
    const std::optional<QRect> before = m_screenPixels;
    readScreen();
    // Only a Wayland compositor is asked, and it places windows itself: the sizes are all
    // that change.
    if (m_screenPixels != before)
        emit screenPixelsChanged();
}

bool ScreenPlacement::outputsUnanswered() const
{
    // Patience grows only while questions go unanswered, and an answer sets it back.
    return m_outputsBound != kOutputsFirstBound;
}

void ScreenPlacement::placeOnScreenPixels()
{
    if (m_screenPixels)
        NativeWindow::setDeviceGeometry(m_window, *m_screenPixels);
}

QSize ScreenPlacement::devicePixels(QSize size) const
{
    if (m_screenPixels && size == m_screenSize)
        return m_screenPixels->size();
    return (QSizeF(size) * m_window->devicePixelRatioF()).toSize();
}

std::optional<QSize> ScreenPlacement::screenPixels(QSize size) const
{
    if (m_screenPixels && size == m_screenSize)
        return m_screenPixels->size();
    return std::nullopt;
}

QSize ScreenPlacement::bufferPixels(QSize size) const
{
    return m_bufferInScreenPixels ? devicePixels(size) : QSize();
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
    return NativeWindow::pointerInDevicePixels(m_window).value_or(computed);
}

#include "moc_screen_placement.cpp"

void ScreenPlacement::waitForDisplay() const
{
    NativeWindow::waitForDisplay();
}
