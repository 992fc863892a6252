#include "platform/wayland_window_system.h"

#include "display/display_log.h"
#include "wayland/buffer_scale_check.h"
#include "wayland/output_watch.h"
#include "wayland/picture_subsurface.h"
#include "wayland/told_geometry.h"

#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <memory>

WaylandWindowSystem::WaylandWindowSystem(Start start, QObject *parent)
    : WindowSystem(parent)
    , m_outputs(std::move(start.outputs))
    , m_pictureSurface(start.pictureSurface)
    , m_watch(OutputWatch::onQtsConnection(this))
    , m_outputsBound(kOutputsFirstBound)
{
    // The start asked the compositor unless the user named the platform.
    if (!m_outputs)
        askForOutputs();
    else
        warnOfShortOutputs();
}

std::optional<QRect> WaylandWindowSystem::screenPixels(const QScreen *screen) const
{
    // A Wayland client sees no desktop coordinates, so only the size is the output's own.
    const auto pixels = screen && m_outputs && !outputsUnanswered()
                            ? outputPixels(*m_outputs, screen->name())
                            : std::nullopt;
    if (!pixels)
        return std::nullopt;
    return QRect(screen->geometry().topLeft(), *pixels);
}

bool WaylandWindowSystem::screenPixelsComing() const
{
    // The last answer serves while a question is out, until the question goes unanswered.
    return m_asking && (!m_outputs || outputsUnanswered());
}

void WaylandWindowSystem::screenChanged()
{
    // A new mode, scale or screen: what the compositor said before may be old now.
    askForOutputs();
}

void WaylandWindowSystem::followShownWindow(QWidget *window)
{
    // The window owns both.
    ToldGeometry::follow(window->windowHandle());
    BufferScaleCheck::follow(window);
}

PictureSubsurface *WaylandWindowSystem::followPicture(StretchedPicture *picture)
{
    return m_pictureSurface ? PictureSubsurface::follow(picture) : nullptr;
}

void WaylandWindowSystem::askForOutputs()
{
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    if (m_watch) {
        m_watch->ask(m_outputsBound, [this](const std::optional<WaylandDisplay> &outputs) {
            m_asking = false;
            outputsAnswered(outputs);
        });
        return;
    }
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

void WaylandWindowSystem::outputsAnswered(const std::optional<WaylandDisplay> &outputs)
{
    if (outputs) {
        m_outputs = outputs;
        m_outputsBound = kOutputsFirstBound;
        warnOfShortOutputs();
    } else {
        // The last answer served while the question was out; the change it was asked for
        // may have made it old, so the screen's pixels are unknown until the next answer.
        if (!outputsUnanswered())
            qCInfo(lcDisplay, "output query%s: no answer within %lld ms, asking again",
                   m_watch ? " on Qt's connection" : "",
                   static_cast<long long>(m_outputsBound.count()));
        m_outputsBound = outputsBoundAfterSilence(m_outputsBound);
    }
    if (m_askAgain || !outputs) {
        m_askAgain = false;
        askForOutputs();
    }
    emit screenPixelsChanged();
}

bool WaylandWindowSystem::outputsUnanswered() const
{
    // Patience grows only while questions go unanswered, and an answer sets it back.
    return m_outputsBound != kOutputsFirstBound;
}

void WaylandWindowSystem::warnOfShortOutputs()
{
    std::vector<WaylandOutput> shortNow;
    if (m_outputs && m_outputs->singlePrecisionScales) {
        for (const WaylandOutput &output : m_outputs->outputs) {
            const std::optional<QSizeF> reached = unitsShortOfPixels(output);
            if (!reached)
                continue;
            shortNow.push_back(output);
            if (std::find(m_shortOutputs.cbegin(), m_shortOutputs.cend(), output)
                != m_shortOutputs.cend())
                continue;
            qCWarning(lcDisplay, "no window can be exact on %s at scale %.5f: GNOME's compositor "
                                 "lays its %dx%d units out on %.4fx%.4f of its %dx%d pixels and "
                                 "leaves a column of the test picture out; another scale is "
                                 "needed for the test",
                      qUtf8Printable(output.name),
                      double(output.pixels.width()) / output.logical.width(),
                      output.logical.width(), output.logical.height(), reached->width(),
                      reached->height(), output.pixels.width(), output.pixels.height());
        }
    }
    m_shortOutputs = std::move(shortNow);
}
