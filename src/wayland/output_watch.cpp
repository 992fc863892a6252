#include "wayland/output_watch.h"

#include "display/output_binding.h"
#include "display/wayland_owner.h"
#include "wayland/qts_connection.h"

#include <QElapsedTimer>
#include <QTimer>

#include <wayland-client.h>

#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The answer comes on our queue, which is looked at this often while a question is out, and
// not at all otherwise.
constexpr auto kAnswerPoll = 10ms;

class QtsConnectionWatch final : public OutputWatch
{
public:
    QtsConnectionWatch(wl_display *display, QObject *parent);

    void ask(std::chrono::milliseconds bound, Answer answer) override;

private:
    static void synced(void *data, wl_callback *, uint32_t);
    static constexpr wl_callback_listener kSyncedListener = {synced};

    void sync();
    void lookForAnswer();

    wl_display *const m_display;
    const EventQueue m_queue;
    Owned<wl_registry, wl_registry_destroy> m_registry;
    std::unique_ptr<OutputGlobals> m_globals;
    Owned<wl_callback, wl_callback_destroy> m_sync;
    int m_syncsLeft = 0;
    QTimer *const m_poll;
    QElapsedTimer m_asked;
    std::chrono::milliseconds m_bound{0};
    Answer m_answer;
};

QtsConnectionWatch::QtsConnectionWatch(wl_display *display, QObject *parent)
    : OutputWatch(parent)
    , m_display(display)
    , m_queue(display)
    , m_poll(new QTimer(this))
{
    m_registry.reset(m_queue.make(wl_display_get_registry));
    m_globals = OutputGlobals::listeningTo(m_registry.get());
    wl_display_flush(m_display);
    m_poll->setInterval(kAnswerPoll);
    connect(m_poll, &QTimer::timeout, this, &QtsConnectionWatch::lookForAnswer);
}

void QtsConnectionWatch::ask(std::chrono::milliseconds bound, Answer answer)
{
    m_answer = std::move(answer);
    m_bound = bound;
    m_asked.start();
    // Two round trips: the first brings the outputs that are new, which are then bound, and
    // the second what those say of themselves.
    m_syncsLeft = 2;
    sync();
    m_poll->start();
}

void QtsConnectionWatch::sync()
{
    m_sync.reset(m_queue.make(wl_display_sync));
    wl_callback_add_listener(m_sync.get(), &kSyncedListener, this);
    wl_display_flush(m_display);
}

void QtsConnectionWatch::synced(void *data, wl_callback *, uint32_t)
{
    auto *self = static_cast<QtsConnectionWatch *>(data);
    self->m_sync.reset();
    if (--self->m_syncsLeft > 0)
        self->sync();
}

void QtsConnectionWatch::lookForAnswer()
{
    wl_display_dispatch_queue_pending(m_display, m_queue.queue);
    const bool answered = m_syncsLeft == 0;
    if (!answered && std::chrono::milliseconds(m_asked.elapsed()) < m_bound)
        return;
    m_poll->stop();
    m_sync.reset(); // a late answer is not waited for: the next question asks anew
    const Answer answer = std::exchange(m_answer, nullptr);
    answer(answered ? std::optional(m_globals->display()) : std::nullopt);
}

} // namespace

OutputWatch *OutputWatch::onQtsConnection(QObject *parent)
{
    wl_display *display = qtsWaylandDisplay();
    return display ? new QtsConnectionWatch(display, parent) : nullptr;
}
