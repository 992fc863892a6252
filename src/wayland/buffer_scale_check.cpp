#include "wayland/buffer_scale_check.h"

#include "display/display_log.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintDevice>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <cmath>

namespace {
// A buffer of another scale that keeps coming back (the compositor gave it back before the
// paint after) is painted into after these many paints in a row, not on and on.
constexpr int kMostPaintsAgain = 4;
} // namespace

BufferScaleCheck *BufferScaleCheck::follow(QWidget *window)
{
    return window ? new BufferScaleCheck(window) : nullptr;
}

BufferScaleCheck::BufferScaleCheck(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_window->installEventFilter(this);
    for (QWidget *child : m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) // a menu or a dialog paints into a backing store of its own
            child->installEventFilter(this);
    }
}

bool BufferScaleCheck::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_paintAgain)
        return false;
    // While the window paints, the backing store's device is the buffer it paints into.
    QBackingStore *store = m_window->backingStore();
    QPaintDevice *buffer = store ? store->paintDevice() : nullptr;
    if (!buffer)
        return false;
    // Qt makes its buffers at the platform window's ratio. After a change that may lag behind
    // the window's own for a while (Qt 6.4, until the surface enters the output again): the
    // buffers are then new, and Qt paints anew itself once it has the scale. Where Qt scales
    // on top (QT_SCALE_FACTOR), the device it paints on has the window's ratio.
    const QWindow *window = m_window->windowHandle();
    const QPlatformWindow *platform = window ? window->handle() : nullptr;
    const qreal bufferRatio = buffer->devicePixelRatioF();
    const qreal platformRatio = platform ? platform->devicePixelRatio() : bufferRatio;
    const auto near = [bufferRatio](qreal ratio) { return std::abs(bufferRatio - ratio) < 1e-3; };
    if (near(platformRatio) || near(m_window->devicePixelRatioF())) {
        m_paintsAgain = 0;
        return false;
    }
    // The buffer's pixels are right, only the ratio it was made at is old: set anew, this
    // paint on and every later one into it are drawn at the window's scale. Where Qt runs
    // out of buffers of the new scale (the compositor holds them), the old ones come back
    // again and again, and no number of paints into another would do.
    const bool ratioSet = setRatio(buffer, platformRatio);
    if (m_paintsAgain == kMostPaintsAgain)
        return false;
    ++m_paintsAgain;
    m_paintAgain = true;
    qCInfo(lcDisplay, "buffer made at scale %.5g for the window at %.5g (Qt's): painting %s",
           bufferRatio, platformRatio,
           ratioSet ? "at the window's scale into it, and the window again"
                    : "the window again into another");
    // Queued: after this paint's buffer went to the compositor, which keeps it a while. What
    // this paint drew before its ratio was set (the window's background) is drawn again.
    QMetaObject::invokeMethod(this, &BufferScaleCheck::paintAgain, Qt::QueuedConnection);
    return false;
}

bool BufferScaleCheck::setRatio(QPaintDevice *buffer, qreal ratio)
{
    // Qt's Wayland buffers are images over their shared memory. A copy of one shares its
    // data: setting the ratio would detach it from the memory the compositor reads.
    if (buffer->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(buffer);
    if (!image->isDetached())
        return false;
    image->setDevicePixelRatio(ratio);
    return true;
}

void BufferScaleCheck::paintAgain()
{
    m_paintAgain = false;
    // Children cover the window and Qt paints only what is marked: all of them are marked,
    // then painted together now.
    for (QWidget *child : m_window->findChildren<QWidget *>())
        child->update();
    m_window->repaint();
}
