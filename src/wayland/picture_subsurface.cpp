#include "wayland/picture_subsurface.h"

#include "display/display_log.h"
#include "display/wayland_owner.h"
#include "picture/stretched_picture.h"
#include "wayland/qts_connection.h"

#include "viewporter-client-protocol.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The fallback's reason when the output's buffer cannot be made, said at warning level.
constexpr char kNoBuffer[] = "no buffer of the output's size could be made";

// The compositor's globals come on our queue, which nothing else dispatches: until they
// have, it is looked at this often. A compositor answers in milliseconds, a busy one
// within a second or two; one that has not in a minute is given up on.
constexpr auto kGlobalsPoll = 20ms;
constexpr auto kGlobalsPatience = 60s;

class SurfaceBelow final : public PictureSubsurface
{
public:
    SurfaceBelow(StretchedPicture *picture, wl_display *display);
    ~SurfaceBelow() override;

    void setDevicePixels(std::optional<QSize> size, bool coming) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, uint32_t name);
    static constexpr wl_registry_listener kRegistryListener = {global, globalRemove};
    static void globalsTold(void *data, wl_callback *callback, uint32_t);
    static constexpr wl_callback_listener kToldListener = {globalsTold};

    void lookForGlobals();

    void refresh();
    wl_surface *windowSurface() const;
    QSize surfaceSize() const;
    // The buffer Qt draws the window into: its surface's units times Qt's scale.
    QSize qtsBuffer() const;
    void attachBelow(wl_surface *parent);
    void detach();
    // Makes the buffer of the output's pixels; on failure says which call failed and why.
    bool drawBuffer(QSize size, const char **failed);
    void unmap();
    // The window paints the picture itself; `reason`, when given, is logged once.
    void fallBack(const char *reason);
    // The surface is still being made: the window shows black where the picture will be.
    void await();

    StretchedPicture *const m_picture;
    QWindow *const m_window;
    wl_display *const m_display;
    // The Wayland objects, each in an owner, after the queue they are on: they go first.
    const EventQueue m_queue;
    Owned<wl_registry, wl_registry_destroy> m_registry;
    Owned<wl_compositor, wl_compositor_destroy> m_compositor;
    Owned<wl_subcompositor, wl_subcompositor_destroy> m_subcompositor;
    Owned<wp_viewporter, wp_viewporter_destroy> m_viewporter;
    Owned<wl_shm, wl_shm_destroy> m_shm;
    std::array<uint32_t, 4> m_globalNames{}; // compositor, subcompositor, viewporter, shm
    // Answers once every global has been announced.
    Owned<wl_callback, wl_callback_destroy> m_told;
    QTimer *const m_globalsPoll;
    QElapsedTimer m_asked;
    bool m_globalsMissing = false;
    bool m_globalGone = false;

    wl_surface *m_parent = nullptr; // Qt's surface of the window, while ours hangs below it
    Owned<wl_buffer, wl_buffer_destroy> m_buffer;
    // Ours below Qt's, while it hangs there; its role and viewport go before it.
    Owned<wl_surface, wl_surface_destroy> m_surface;
    Owned<wl_subsurface, wl_subsurface_destroy> m_subsurface;
    Owned<wp_viewport, wp_viewport_destroy> m_viewport;
    QSize m_bufferSize;
    QSize m_destination; // the viewport's, as last committed
    bool m_mapped = false;
    std::optional<QSize> m_devicePixels;
    bool m_devicePixelsComing = false; // unknown, but asked for
    const char *m_lastReason = nullptr;
    std::pair<QSize, QSize> m_loggedShape; // the buffer and viewport last told in the log
};

SurfaceBelow::SurfaceBelow(StretchedPicture *picture, wl_display *display)
    : PictureSubsurface(picture)
    , m_picture(picture)
    , m_window(picture->window()->windowHandle())
    , m_display(display)
    , m_queue(display)
    , m_globalsPoll(new QTimer(this))
{
    // Qt reads its connection on a thread of its own; what the compositor says to our
    // objects waits on our queue until this thread dispatches it. Nothing here waits for
    // the compositor: the answer is looked for until it has come.
    m_registry.reset(m_queue.make(wl_display_get_registry));
    wl_registry_add_listener(m_registry.get(), &kRegistryListener, this);
    m_told.reset(m_queue.make(wl_display_sync));
    wl_callback_add_listener(m_told.get(), &kToldListener, this);
    wl_display_flush(m_display);
    m_asked.start();
    m_globalsPoll->setInterval(kGlobalsPoll);
    connect(m_globalsPoll, &QTimer::timeout, this, &SurfaceBelow::lookForGlobals);
    m_globalsPoll->start();
    m_picture->installEventFilter(this);
    m_window->installEventFilter(this);
    // The window's first frame, which comes before the compositor has told its globals,
    // shows black where the picture will be.
    await();
}

SurfaceBelow::~SurfaceBelow() = default; // each object in its owner, the queue last

void SurfaceBelow::global(void *data, wl_registry *registry, uint32_t name,
                          const char *interface, uint32_t version)
{
    auto *self = static_cast<SurfaceBelow *>(data);
    const auto bind = [&](const wl_interface *kind, uint32_t highest, std::size_t slot) {
        self->m_globalNames[slot] = name;
        return wl_registry_bind(registry, name, kind, std::min(version, highest));
    };
    if (!self->m_compositor && std::strcmp(interface, wl_compositor_interface.name) == 0)
        self->m_compositor.reset(
            static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4, 0)));
    else if (!self->m_subcompositor
             && std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        self->m_subcompositor.reset(
            static_cast<wl_subcompositor *>(bind(&wl_subcompositor_interface, 1, 1)));
    else if (!self->m_viewporter && std::strcmp(interface, wp_viewporter_interface.name) == 0)
        self->m_viewporter.reset(
            static_cast<wp_viewporter *>(bind(&wp_viewporter_interface, 1, 2)));
    else if (!self->m_shm && std::strcmp(interface, wl_shm_interface.name) == 0)
        self->m_shm.reset(static_cast<wl_shm *>(bind(&wl_shm_interface, 1, 3)));
}

void SurfaceBelow::globalRemove(void *data, wl_registry *, uint32_t name)
{
    auto *self = static_cast<SurfaceBelow *>(data);
    const auto &names = self->m_globalNames;
    // What was bound stays usable until destroyed, but the compositor is done with it: the
    // window paints the picture itself from now on.
    if (name != 0 && std::find(names.cbegin(), names.cend(), name) != names.cend())
        self->m_globalGone = true;
}

void SurfaceBelow::globalsTold(void *data, wl_callback *, uint32_t)
{
    auto *self = static_cast<SurfaceBelow *>(data);
    self->m_told.reset();
    self->m_globalsMissing =
        !self->m_compositor || !self->m_subcompositor || !self->m_viewporter || !self->m_shm;
}

void SurfaceBelow::lookForGlobals()
{
    wl_display_dispatch_queue_pending(m_display, m_queue.queue);
    if (m_told && std::chrono::milliseconds(m_asked.elapsed()) < kGlobalsPatience)
        return;
    m_globalsPoll->stop();
    if (m_told || m_globalsMissing)
        qCWarning(lcDisplay, "the test picture cannot have a surface of its own (%s); "
                             "the compositor scales it",
                  m_told ? "the compositor did not answer"
                         : "wp_viewporter, wl_subcompositor or wl_shm is missing");
    refresh();
}

void SurfaceBelow::setDevicePixels(std::optional<QSize> size, bool coming)
{
    m_devicePixels = size && !size->isEmpty() ? size : std::nullopt;
    m_devicePixelsComing = coming;
    refresh();
}

bool SurfaceBelow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // Qt gives the shown window a new surface: ours goes with the old one.
        if (watched == m_window)
            detach();
        refresh();
        break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            detach();
        break;
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::Resize:
        if (watched == m_window || event->type() == QEvent::Show)
            refresh();
        break;
    default:
        break;
    }
    return false;
}

wl_surface *SurfaceBelow::windowSurface() const
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_surface *>(
                        native->nativeResourceForWindow(QByteArrayLiteral("surface"), m_window))
                  : nullptr;
}

QSize SurfaceBelow::qtsBuffer() const
{
    const QPlatformWindow *platform = m_window->handle();
    return platform ? (QSizeF(surfaceSize()) * platform->devicePixelRatio()).toSize() : QSize();
}

QSize SurfaceBelow::surfaceSize() const
{
    // The platform window's size is the surface's, in the compositor's units, even where
    // QT_SCALE_FACTOR makes Qt's own units differ.
    const QPlatformWindow *platform = m_window->handle();
    return platform ? platform->geometry().size() : QSize();
}

void SurfaceBelow::refresh()
{
    wl_display_dispatch_queue_pending(m_display, m_queue.queue);
    if (!m_picture->isVisible())
        return fallBack(nullptr);
    // Each reason is told once, when it first holds: the route check's log says why the
    // picture is not the output's pixels.
    if (m_told)
        return await(); // the globals' answer calls again
    if (m_globalsMissing)
        return fallBack(nullptr); // said once, when the answer came
    if (m_globalGone)
        return fallBack("the compositor took a global away");
    // Asked for after a change or a start the compositor was slow to answer: no picture that
    // the compositor would scale shows meanwhile.
    if (!m_devicePixels && m_devicePixelsComing)
        return await();
    if (!m_devicePixels)
        return fallBack("the output's own pixels are not known");
    // Where Qt's own buffer is the output's pixels (a whole scale, or a fractional one whose
    // rounding meets the mode) the window paints the picture exactly itself.
    if (qtsBuffer() == *m_devicePixels)
        return fallBack("the window's buffer is the output's pixels");
    // Qt calls the window unexposed while a frame of its own is late (a busy compositor,
    // one that is turning the monitor). Ours stays as it is: it is shown only with the
    // window's anyway, and taking it away here would make Qt paint again, late again.
    if (!m_window->isExposed())
        return;
    wl_surface *parent = windowSurface();
    const QSize destination = surfaceSize();
    if (!parent || destination.isEmpty())
        return fallBack("the window has no surface");
    if (m_bufferSize != *m_devicePixels) {
        const char *failed = nullptr;
        if (!drawBuffer(*m_devicePixels, &failed)) {
            // Said once where a user sees it: the picture is then not the monitor's pixels.
            if (m_lastReason != kNoBuffer)
                qCWarning(lcDisplay, "the compositor scales the test picture: no buffer of the "
                                     "output's %dx%d pixels could be made (%s: %s)",
                          m_devicePixels->width(), m_devicePixels->height(), failed,
                          std::strerror(errno));
            return fallBack(kNoBuffer);
        }
    }
    const bool fresh = parent != m_parent;
    if (fresh) {
        detach();
        attachBelow(parent);
    }
    if (fresh || !m_mapped || destination != m_destination) {
        wp_viewport_set_destination(m_viewport.get(), destination.width(), destination.height());
        wl_surface_attach(m_surface.get(), m_buffer.get(), 0, 0);
        wl_surface_damage(m_surface.get(), 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(m_surface.get());
        m_destination = destination;
        m_mapped = true;
    }
    if (fresh || m_lastReason || m_loggedShape != std::pair(m_bufferSize, destination)) {
        qCInfo(lcDisplay, "picture on its own surface: %dx%d pixels in %dx%d units",
               m_bufferSize.width(), m_bufferSize.height(), destination.width(),
               destination.height());
        m_loggedShape = {m_bufferSize, destination};
    }
    m_lastReason = nullptr;
    m_picture->setShown(StretchedPicture::Shown::Below);
    // The place below Qt's surface takes effect when Qt's surface commits next.
    if (fresh)
        m_picture->update();
    wl_display_flush(m_display);
}

void SurfaceBelow::attachBelow(wl_surface *parent)
{
    m_surface.reset(wl_compositor_create_surface(m_compositor.get()));
    // Clicks go through to the window, which opens the menu.
    const Owned<wl_region, wl_region_destroy> none(wl_compositor_create_region(m_compositor.get()));
    wl_surface_set_input_region(m_surface.get(), none.get());
    m_viewport.reset(wp_viewporter_get_viewport(m_viewporter.get(), m_surface.get()));
    m_subsurface.reset(
        wl_subcompositor_get_subsurface(m_subcompositor.get(), m_surface.get(), parent));
    wl_subsurface_set_position(m_subsurface.get(), 0, 0);
    wl_subsurface_place_below(m_subsurface.get(), parent);
    // Our commits show at once, not with Qt's next frame.
    wl_subsurface_set_desync(m_subsurface.get());
    m_parent = parent;
    m_mapped = false;
}

void SurfaceBelow::detach()
{
    if (!m_surface)
        return;
    m_viewport.reset();
    m_subsurface.reset();
    m_surface.reset();
    m_parent = nullptr;
    m_mapped = false;
    wl_display_flush(m_display);
}

bool SurfaceBelow::drawBuffer(QSize size, const char **failed)
{
    const int stride = size.width() * 4;
    const qint64 bytes = qint64(stride) * size.height();
    if (bytes > INT32_MAX) {
        *failed = "wl_shm";
        errno = EFBIG;
        return false;
    }
    const int fd = memfd_create("farbwacht-picture", MFD_CLOEXEC);
    if (fd < 0) {
        *failed = "memfd_create";
        return false;
    }
    void *memory = MAP_FAILED;
    *failed = "ftruncate";
    if (ftruncate(fd, bytes) == 0) {
        *failed = "mmap";
        memory = mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    // XRGB8888 is QImage's RGB32 on a little-endian machine, and wl_shm must offer it.
    QImage pixels(static_cast<uchar *>(memory), size.width(), size.height(), stride,
                  QImage::Format_RGB32);
    StretchedPicture::stretch(m_picture->picture(), pixels);
    munmap(memory, std::size_t(bytes)); // the compositor maps the file itself
    const Owned<wl_shm_pool, wl_shm_pool_destroy> pool(
        wl_shm_create_pool(m_shm.get(), fd, int32_t(bytes)));
    // The old buffer goes: the new one is attached in its place below.
    m_buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, size.width(), size.height(), stride,
                                             WL_SHM_FORMAT_XRGB8888));
    close(fd);
    m_bufferSize = size;
    m_mapped = false;
    return true;
}

void SurfaceBelow::unmap()
{
    if (m_surface && m_mapped) {
        wl_surface_attach(m_surface.get(), nullptr, 0, 0);
        wl_surface_commit(m_surface.get());
        wl_display_flush(m_display);
    }
    m_mapped = false;
}

void SurfaceBelow::fallBack(const char *reason)
{
    unmap();
    if (reason && reason != m_lastReason)
        qCInfo(lcDisplay, "picture painted by the window: %s", reason);
    m_lastReason = reason;
    m_picture->setShown(StretchedPicture::Shown::Here);
}

void SurfaceBelow::await()
{
    unmap();
    m_picture->setShown(StretchedPicture::Shown::Awaited);
}

} // namespace

bool PictureSubsurface::built()
{
    return true;
}

PictureSubsurface *PictureSubsurface::follow(StretchedPicture *picture)
{
    wl_display *display = qtsWaylandDisplay();
    if (!display || !picture->window()->windowHandle())
        return nullptr;
    return new SurfaceBelow(picture, display); // the picture widget, its parent, owns it
}
