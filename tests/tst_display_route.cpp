#include "display/display_route.h"
#include "display/wayland_outputs.h"
#include "display/x_monitors.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace std::chrono_literals;
using DisplayRoute::Platform;

// Rows hand these types to QtTest, which stores each cell under the type of the expression written
// there. That type has to equal the column's, so an optional column needs a std::optional in its
// row, not a bare QSize or vector.
Q_DECLARE_METATYPE(DisplayRoute::Platform)
Q_DECLARE_METATYPE(std::vector<QSize>)
Q_DECLARE_METATYPE(std::optional<std::vector<QSize>>)
Q_DECLARE_METATYPE(std::optional<QSize>)
Q_DECLARE_METATYPE(std::optional<WaylandDisplay>)

using namespace Qt::Literals::StringLiterals;

namespace {

// The name is the same for each output built here, so a test that looks outputs up by name has to
// set its own. An invalid QSize() as the logical size stands for a compositor that told none.
WaylandOutput output(QSize pixels, int scale, QSize logical)
{
    return {QStringLiteral("Virtual-0"), pixels, scale, logical};
}

const QSize fullHd(1920, 1080);

// A server that takes connections and never answers, as a stopped one does.
class SilentServer
{
public:
    // The constructor reports no failure itself; a test has to check listening() before it relies
    // on the socket. The address may be a file path or, with a leading zero byte, an abstract
    // name.
    explicit SilentServer(const QByteArray &address)
    {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // The struct was zeroed first, so the bytes after the address end the path: 107 bytes in
        // the 108 of sun_path leave exactly one zero. The address must fit that array.
        std::memcpy(where.sun_path, address.constData(), size_t(address.size()));
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // The length stops at the last byte of the address. An abstract name is compared over its
        // full length, so passing the size of the whole struct would make the trailing zeros part
        // of the name and no client would find it.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
        m_listening = bind(m_fd, reinterpret_cast<sockaddr *>(&where), length) == 0 &&
                      listen(m_fd, 4) == 0;
    }
    // Closing leaves a path's socket file behind. The tests declare their QTemporaryDir before the
    // server, so the server goes first and the folder then removes the file.
    ~SilentServer()
    {
        for (const int client : m_waiting)
            close(client);
        close(m_fd);
    }
    bool listening() const { return m_listening; }

    // Fills the queue of connections that wait to be taken, as a busy compositor's can be;
    // the next client's connect() waits for a place.
    void fillQueue(const QByteArray &address)
    {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path, address.constData(), size_t(address.size()));
        while (true) {
            // Non-blocking matters here: once the queue is full, connect() on a Unix socket fails
            // at once instead of waiting, and that failure is what ends the loop.
            const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // The whole struct is passed as the length, which suits a file path because it ends at
            // its first zero. An abstract name would not match this way.
            if (connect(client, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
                close(client);
                return;
            }
            m_waiting.push_back(client);
        }
    }

private:
    int m_fd = -1;
    bool m_listening = false;
    std::vector<int> m_waiting;
};

} // namespace

class TestDisplayRoute : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void choice_data();
    void choice();
    void turnedOutputsStandOnTheirSide_data();
    void turnedOutputsStandOnTheirSide();
    void screenFindsItsOutput_data();
    void screenFindsItsOutput();
    void userPlatformWins();
    void qtsFractionalBuffer_data();
    void qtsFractionalBuffer();
    void mutterFallsShortOfSomeOutputs_data();
    void mutterFallsShortOfSomeOutputs();
    void reasonSaysWhatHappened_data();
    void reasonSaysWhatHappened();
    void stoppedServersBoundTheAnswer();
    void silentCompositorIsAskedWithGrowingPatience();
    void silentCompositorSendsTheProgramToX11_data();
    void silentCompositorSendsTheProgramToX11();
    void socketPathFitsOrIsRefused_data();
    void socketPathFitsOrIsRefused();
};

// Each row gives the facts first and then the expected answer: platform, whether the X server was
// asked, and, in the last column, whether the picture's surface is ready. The viewporter and built
// columns between them are facts again, so keep to the column order when adding a row.
void TestDisplayRoute::choice_data()
{
    QTest::addColumn<std::vector<WaylandOutput>>("outputs");
    QTest::addColumn<bool>("fractionalScale");
    QTest::addColumn<bool>("qtDrawsFractional");
    QTest::addColumn<std::optional<std::vector<QSize>>>("xMonitors");
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<bool>("xAsked");
    // The compositor offers wp_viewporter; the program is built with the picture's surface;
    // that surface stands ready (on every Wayland route where it can be had).
    QTest::addColumn<bool>("viewporter");
    QTest::addColumn<bool>("built");
    QTest::addColumn<bool>("pictureSurface");

    const std::optional<std::vector<QSize>> xDevice = std::vector{fullHd};
    // 1920 / 1.25 = 1536 and 1080 / 1.25 = 864: this X server reports the scaled desktop, so its
    // monitor sizes do not match the panel.
    const std::optional<std::vector<QSize>> xScaled = std::vector{QSize(1536, 864)};
    // An empty optional means the X server gave no answer, which is different from a list without
    // monitors.
    const std::optional<std::vector<QSize>> noX;
    // The integer scale is 2 while the real ratio is 1920 / 1536 = 1.25. A client drawing at scale
    // 2 makes 3072 x 1728 pixels, which the compositor has to shrink to 1920 x 1080.
    const auto at125 = std::vector{output(fullHd, 2, QSize(1536, 864))};

    QTest::newRow("scale 1") << std::vector{output(fullHd, 1, fullHd)} << false << false
                             << xDevice << Platform::Wayland << false
        << true << true << true;
    QTest::newRow("scale 2") << std::vector{output(fullHd, 2, QSize(960, 540))} << false << false
                             << xDevice << Platform::Wayland << false
        << true << true << true;
    QTest::newRow("scale 2, logical size in device pixels (Mutter without its scaling)")
        << std::vector{output(fullHd, 2, fullHd)} << false << false << xDevice
        << Platform::Wayland << false
        << true << true << true;
    // Without a logical size there is no ratio to compute, and the output counts as exact at its
    // integer scale; X is not asked.
    QTest::newRow("no logical size told") << std::vector{output(fullHd, 1, QSize())} << false
                                          << false << noX << Platform::Wayland << false
        << true << true << true;
    // 1536 x 1.25 = 1920 and 864 x 1.25 = 1080, so Qt's fractional buffer is the mode itself. The
    // next row takes away only Qt's part in this and the route moves to X11.
    QTest::newRow("1.25, fractional protocol, Qt draws it")
        << at125 << true << true << xDevice << Platform::Wayland << false
        << true << true << true;
    QTest::newRow("1.25, fractional protocol, Qt 6.4, XWayland in device pixels")
        << at125 << true << false << xDevice << Platform::X11 << true
        << true << true << false;
    QTest::newRow("1.25, Qt 6.4, XWayland scaled") << at125 << true << false << xScaled
                                                   << Platform::Wayland << true
        << true << true << true;
    QTest::newRow("1.25, no fractional protocol, Qt 6.8, XWayland in device pixels")
        << at125 << false << true << xDevice << Platform::X11 << true
        << true << true << false;
    QTest::newRow("1.25, no fractional protocol, no X server")
        << at125 << false << true << noX << Platform::Wayland << true
        << true << true << true;
    // X lists its monitors in the opposite order here and still matches, so the sizes are compared
    // as a set of panels and not position by position.
    QTest::newRow("two outputs, X monitors in another order")
        << std::vector{output(fullHd, 2, QSize(1536, 864)), output(QSize(1280, 1024), 1,
                                                                   QSize(1280, 1024))}
        << false << false
        << std::optional<std::vector<QSize>>(std::vector{QSize(1280, 1024), fullHd})
        << Platform::X11 << true
        << true << true << false;
    // One output missing from X's list is enough to stay on Wayland, even though the other
    // matches. The second output is exact by itself; the first, at 1.25, is what causes X to be
    // asked.
    QTest::newRow("two outputs, X has one of them") << std::vector{
        output(fullHd, 2, QSize(1536, 864)), output(QSize(1280, 1024), 1, QSize(1280, 1024))}
                                                    << false << false << xDevice
                                                    << Platform::Wayland << true
        << true << true << true;
    // The picture's surface needs both wp_viewporter and the build option. This row and the next
    // take away one each, and both stay on Wayland with no surface, because X offers no device
    // pixels either.
    QTest::newRow("1.25, Qt 6.4, XWayland scaled, no wp_viewporter")
        << at125 << true << false << xScaled << Platform::Wayland << true << false << true
        << false;
    QTest::newRow("1.25, Qt 6.4, XWayland scaled, built without the picture's surface")
        << at125 << true << false << xScaled << Platform::Wayland << true << true << false
        << false;
    // Qt 6.5 and later draw the window's units times the compositor's scale in 1/120 steps,
    // rounded: exact where that is the mode, resampled by the compositor elsewhere.
    QTest::newRow("GNOME's 2.30769 (832 x 468 units), Qt 6.8: Qt's 1921 x 1080 is not exact")
        << std::vector{output(fullHd, 3, QSize(832, 468))} << true << true << noX
        << Platform::Wayland << true << true << true << true;
    // 2560 / 1712 x 120 = 179.4, rounded to 179. Qt's buffer is then 1712 x 179 / 120 = 2554 wide
    // instead of 2560, so the output is not exact and X is asked.
    QTest::newRow("1440p at GNOME's 150 % (1.49533, 1712 x 963 units), Qt 6.8")
        << std::vector{output(QSize(2560, 1440), 2, QSize(1712, 963))} << true << true << noX
        << Platform::Wayland << true << true << true << true;
    QTest::newRow("1440p at 1.25 (2048 x 1152 units), Qt 6.8")
        << std::vector{output(QSize(2560, 1440), 2, QSize(2048, 1152))} << true << true
        << noX << Platform::Wayland << false << true << true << true;
    // 1366 / 1093 x 120 rounds to 150. The buffer is 1366.25 x 767.5 before rounding and 1366 x
    // 768 after it, so a fractional product can still be exact.
    QTest::newRow("1366 x 768 at 1.25 (1093 x 614 units), Qt 6.8: rounds to the mode")
        << std::vector{output(QSize(1366, 768), 2, QSize(1093, 614))} << true << true << noX
        << Platform::Wayland << false << true << true << true;
    QTest::newRow("2.30769, Qt 6.8, XWayland in device pixels")
        << std::vector{output(fullHd, 3, QSize(832, 468))} << true << true << xDevice
        << Platform::X11 << true << true << true << false;
    // XWayland's device pixels serve everything, not the picture alone.
    QTest::newRow("1.25, Qt 6.4, XWayland in device pixels, wp_viewporter")
        << at125 << false << false << xDevice << Platform::X11 << true << true << true
        << false;
}

void TestDisplayRoute::choice()
{
    QFETCH(std::vector<WaylandOutput>, outputs);
    QFETCH(bool, fractionalScale);
    QFETCH(bool, qtDrawsFractional);
    QFETCH(std::optional<std::vector<QSize>>, xMonitors);
    QFETCH(Platform, platform);
    QFETCH(bool, xAsked);
    QFETCH(bool, viewporter);
    QFETCH(bool, built);
    QFETCH(bool, pictureSurface);

    bool asked = false;
    DisplayRoute::Facts facts;
    facts.waylandNamed = true;
    facts.wayland = WaylandDisplay{outputs, fractionalScale, viewporter};
    facts.qtDrawsFractional = qtDrawsFractional;
    facts.pictureSurfaceBuilt = built;
    // The X monitors are handed over as a function so that choose() decides whether to ask at all.
    // The lambda writes to asked, a local of this test, so it must not be called after the test
    // returns.
    facts.xMonitorSizes = [&] {
        asked = true;
        return xMonitors;
    };
    const DisplayRoute::Choice choice = DisplayRoute::choose(facts);
    QCOMPARE(choice.platform, platform);
    QCOMPARE(choice.pictureSurface, pictureSurface);
    // Wayland with neither Qt's nor the picture's own exact buffers is the one scaled route.
    const bool scaled = platform == Platform::Wayland && !pictureSurface
        && !std::all_of(outputs.cbegin(), outputs.cend(), [&](const WaylandOutput &each) {
               // One inexact output makes the whole route scaled. The expectation comes from
               // waylandExact() itself, so this checks that choose() agrees with that function,
               // while the platform column checks the outcome independently.
               return DisplayRoute::waylandExact(each, fractionalScale, qtDrawsFractional);
           });
    QCOMPARE(choice.pictureScaled, scaled);
    // The X server is asked only when Wayland is not exact: a connection to XWayland can
    // start it.
    QCOMPARE(asked, xAsked);
}

void TestDisplayRoute::turnedOutputsStandOnTheirSide_data()
{
    // wl_output.transform, by its numbers in the protocol; a 1920 x 1080 panel.
    QTest::addColumn<int>("transform");
    QTest::addColumn<QSize>("desktop");
    // The odd transforms are quarter turns and swap width and height. Half turns and flips keep
    // the shape, so 0, 2, 4 and 6 stay wide.
    const QSize wide(1920, 1080), tall(1080, 1920);
    QTest::newRow("normal") << 0 << wide;
    QTest::newRow("90") << 1 << tall;
    QTest::newRow("180") << 2 << wide;
    QTest::newRow("270") << 3 << tall;
    QTest::newRow("flipped") << 4 << wide;
    QTest::newRow("flipped 90") << 5 << tall;
    QTest::newRow("flipped 180") << 6 << wide;
    QTest::newRow("flipped 270") << 7 << tall;
}

void TestDisplayRoute::turnedOutputsStandOnTheirSide()
{
    QFETCH(int, transform);
    QFETCH(QSize, desktop);
    QCOMPARE(desktopPixels(QSize(1920, 1080), transform), desktop);
}

void TestDisplayRoute::screenFindsItsOutput_data()
{
    QTest::addColumn<std::vector<WaylandOutput>>("outputs");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<std::optional<QSize>>("pixels");
    // Replaces the fixed name that output() gives. Scale 1 and no logical size will do, as the
    // lookup is about names and mode pixels.
    const auto named = [](const char *name, QSize pixels) {
        WaylandOutput each = output(pixels, 1, QSize());
        each.name = QString::fromLatin1(name);
        return each;
    };
    const std::vector<WaylandOutput> two{named("DP-1", QSize(3840, 2160)),
                                         named("HDMI-A-1", QSize(1920, 1080))};
    QTest::newRow("by name, first") << two << u"DP-1"_s << std::optional(QSize(3840, 2160));
    QTest::newRow("by name, second") << two << u"HDMI-A-1"_s << std::optional(QSize(1920, 1080));
    // With two outputs and no matching name the answer is empty; picking either one could give the
    // wrong panel's size. A single output, as in the next row, is taken whatever it is called.
    QTest::newRow("two, neither named so") << two << u"eDP-1"_s << std::optional<QSize>();
    QTest::newRow("the only one, named otherwise")
        << std::vector{named("WL-1", QSize(1280, 1024))} << u"screen0"_s
        << std::optional(QSize(1280, 1024));
    // The name matches, but an invalid mode must come back as an empty optional and not as
    // QSize(-1, -1), which a caller could take for a size.
    QTest::newRow("no mode told") << std::vector{named("WL-1", QSize())} << u"WL-1"_s
                                  << std::optional<QSize>();
    QTest::newRow("no outputs") << std::vector<WaylandOutput>() << u"WL-1"_s
                                << std::optional<QSize>();
}

void TestDisplayRoute::screenFindsItsOutput()
{
    QFETCH(std::vector<WaylandOutput>, outputs);
    QFETCH(QString, screen);
    QFETCH(std::optional<QSize>, pixels);
    QCOMPARE(outputPixels(WaylandDisplay{outputs, false}, screen), pixels);
}

void TestDisplayRoute::userPlatformWins()
{
    DisplayRoute::Facts facts;
    facts.platformNamed = true;
    // Left to itself, this 1.25 output beside an X server in device pixels leads to X11, as in the
    // table of choice(). A platform named by the user has to win over that.
    facts.wayland = WaylandDisplay{{output(fullHd, 2, QSize(1536, 864))}, false};
    facts.xMonitorSizes = [] { return std::optional(std::vector{fullHd}); };
    QCOMPARE(DisplayRoute::choose(facts).platform, Platform::AsQtChooses);

    // Now nothing is named and no Wayland display is known. The X monitors are still on offer, yet
    // they alone must not pull the choice away from Qt.
    facts.platformNamed = false;
    facts.wayland.reset();
    QCOMPARE(DisplayRoute::choose(facts).platform, Platform::AsQtChooses);

    // A silent compositor normally forces X11 or Wayland; a named platform comes before that too.
    facts.platformNamed = true;
    facts.waylandSilent = true;
    QCOMPARE(DisplayRoute::choose(facts).platform, Platform::AsQtChooses);
}

void TestDisplayRoute::qtsFractionalBuffer_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("units");
    QTest::addColumn<int>("scale120");
    QTest::addColumn<QSize>("buffer");
    // As Mutter 48 and Qt 6.8 were seen to send them (WAYLAND_DEBUG).
    QTest::newRow("2.30769") << fullHd << QSize(832, 468) << 277 << QSize(1921, 1080);
    // 1920 / 1104 x 120 = 208.7, rounded to 209. Back in pixels, 1104 x 209 / 120 = 1922.8 and 621
    // x 209 / 120 = 1081.6, which gives 1923 x 1082: rounding the scale costs three pixels in
    // width and two in height.
    QTest::newRow("1.73913") << fullHd << QSize(1104, 621) << 209 << QSize(1923, 1082);
    QTest::newRow("1.25") << fullHd << QSize(1536, 864) << 150 << fullHd;
    QTest::newRow("1.49533") << QSize(2560, 1440) << QSize(1712, 963) << 179
                             << QSize(2554, 1436);
}

void TestDisplayRoute::qtsFractionalBuffer()
{
    QFETCH(QSize, pixels);
    QFETCH(QSize, units);
    QFETCH(int, scale120);
    QFETCH(QSize, buffer);
    // The integer scale stays 1 for each row, so the expected 120ths have to come from the ratio
    // of mode to logical size. The buffer is computed from the row's scale, not from the result
    // just checked.
    const WaylandOutput out = output(pixels, 1, units);
    QCOMPARE(DisplayRoute::preferredScale120(out), scale120);
    QCOMPARE(DisplayRoute::fractionalBuffer(units, scale120), buffer);
}

void TestDisplayRoute::mutterFallsShortOfSomeOutputs_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("units");
    QTest::addColumn<bool>("falls");
    // The scales Mutter 43 and 48 offer and were measured at: the picture was exact at each
    // but the two of 1104 x 621 units, where the last column stayed black.
    const QSize qhd(2560, 1440);
    const QSize uhd(3840, 2160);
    QTest::newRow("1080p, 1.25") << fullHd << QSize(1536, 864) << false;
    QTest::newRow("1080p, 1.5") << fullHd << QSize(1280, 720) << false;
    QTest::newRow("1080p, 2.30769") << fullHd << QSize(832, 468) << false;
    QTest::newRow("1080p, 1.73913") << fullHd << QSize(1104, 621) << true;
    QTest::newRow("1440p, 1.49533") << qhd << QSize(1712, 963) << false;
    QTest::newRow("1440p, 1.75824") << qhd << QSize(1456, 819) << false;
    QTest::newRow("1440p, 2.25352") << qhd << QSize(1136, 639) << false;
    QTest::newRow("1440p, 2.75862") << qhd << QSize(928, 522) << false;
    QTest::newRow("1440p, 3.01887") << qhd << QSize(848, 477) << false;
    QTest::newRow("4K, 1.25") << uhd << QSize(3072, 1728) << false;
    QTest::newRow("4K, 1.75182") << uhd << QSize(2192, 1233) << false;
    QTest::newRow("4K, 3.47826") << uhd << QSize(1104, 621) << true;
    QTest::newRow("no units told") << fullHd << QSize() << false;
}

void TestDisplayRoute::mutterFallsShortOfSomeOutputs()
{
    QFETCH(QSize, pixels);
    QFETCH(QSize, units);
    QFETCH(bool, falls);
    const std::optional<QSizeF> reached = unitsShortOfPixels(output(pixels, 2, units));
    QCOMPARE(reached.has_value(), falls);
    // Short by a fraction of the last column, not by a row.
    if (reached) {
        QVERIFY(reached->width() < pixels.width() && reached->width() > pixels.width() - 0.01);
        QCOMPARE(reached->height(), qreal(pixels.height()));
    }
}

void TestDisplayRoute::reasonSaysWhatHappened_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<std::optional<WaylandDisplay>>("wayland");
    QTest::addColumn<QString>("reason");
    QTest::newRow("none named") << false << std::optional<WaylandDisplay>()
                                << u"WAYLAND_DISPLAY names no Wayland compositor"_s;
    QTest::newRow("named, not reached") << true << std::optional<WaylandDisplay>()
                                        << u"the Wayland compositor named could not be reached"_s;
    // The display was reached but its list is empty. That is a filled optional, so it must get
    // another reason than the row above, where the optional itself is empty.
    QTest::newRow("no outputs") << true << std::optional(WaylandDisplay{{}, false})
                                << u"the Wayland compositor told of no outputs"_s;
}

// The display log's line says why Qt chooses: what happened, not a guess.
void TestDisplayRoute::reasonSaysWhatHappened()
{
    QFETCH(bool, named);
    QFETCH(std::optional<WaylandDisplay>, wayland);
    QFETCH(QString, reason);
    DisplayRoute::Facts facts;
    facts.waylandNamed = named;
    facts.wayland = wayland;
    const DisplayRoute::Choice choice = DisplayRoute::choose(facts);
    QCOMPARE(choice.platform, Platform::AsQtChooses);
    QCOMPARE(QString::fromUtf8(choice.reason), reason);
}

// A compositor or X server that was stopped (SIGSTOP) accepts the connection and never
// answers; the program must start all the same.
void TestDisplayRoute::stoppedServersBoundTheAnswer()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray waylandPath = QFile::encodeName(runtime.filePath(QStringLiteral("stopped")));
    SilentServer compositor(waylandPath);
    QVERIFY(compositor.listening());
    // libxcb tries the abstract socket of a display first; one of our own needs no file.
    const int display = 4000 + int(getpid() % 1000);
    // The leading zero byte makes the name abstract. The display number lies between 4000 and
    // 4999, for example 4345 for process 12345, which keeps clear of usual displays and makes
    // clashes between parallel runs unlikely.
    SilentServer xServer('\0' + QByteArray("/tmp/.X11-unix/X") + QByteArray::number(display));
    QVERIFY(xServer.listening());

    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "stopped");
    qputenv("DISPLAY", ':' + QByteArray::number(display));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!readWaylandDisplay(200ms));
    QVERIFY(!readXMonitorSizes(200ms));
    // Two probes of 200 ms make about 400 ms. The limit of two seconds leaves room for a busy
    // machine and still catches a probe that waits without a bound.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestDisplayRoute::silentCompositorIsAskedWithGrowingPatience()
{
    // Each silence doubles the patience, up to the longest, where it stays: a compositor
    // busy for a while is still asked every 16 s, not ever more rarely.
    std::vector<std::chrono::milliseconds> bounds{kOutputsFirstBound};
    for (int silence = 0; silence < 8; ++silence)
        bounds.push_back(outputsBoundAfterSilence(bounds.back()));
    const std::vector<std::chrono::milliseconds> expected{1s, 2s, 4s, 8s, 16s, 16s, 16s, 16s, 16s};
    QCOMPARE(bounds, expected);
    QCOMPARE(outputsBoundAfterSilence(10s), kOutputsLongestBound);
}

void TestDisplayRoute::silentCompositorSendsTheProgramToX11_data()
{
    // The two rows stall at different points: in the first the connection succeeds and the reply
    // is missing, in the second connect() itself would wait. The time limit has to cover both.
    QTest::addColumn<bool>("queueFull");
    QTest::newRow("accepts and never answers") << false;
    QTest::newRow("queue of new clients full") << true;
}

// Qt's own connection would wait for such a compositor without end: the route check gives up
// within its bound, connection included, and never hands Qt that socket.
void TestDisplayRoute::silentCompositorSendsTheProgramToX11()
{
    QFETCH(bool, queueFull);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("deaf")));
    SilentServer compositor(path);
    QVERIFY(compositor.listening());
    if (queueFull)
        compositor.fillQueue(path);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "deaf");

    QElapsedTimer clock;
    clock.start();
    DisplayRoute::Facts facts;
    // The second argument tells a silent compositor from an absent one; both return an empty
    // optional, so choose() could not tell them apart without it.
    facts.wayland = readWaylandDisplay(200ms, &facts.waylandSilent);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!facts.wayland);
    QVERIFY(facts.waylandSilent);
    facts.xDisplayNamed = true;
    QCOMPARE(DisplayRoute::choose(facts).platform, Platform::X11);
    // With no X server to go to, X11 would end the program at once (Qt cannot connect); a
    // compositor that is only slow, on a busy machine, is waited for instead.
    facts.xDisplayNamed = false;
    QCOMPARE(DisplayRoute::choose(facts).platform, Platform::Wayland);
    // Its outputs are not known yet: the picture is ready for a surface of its own.
    QVERIFY(!DisplayRoute::choose(facts).pictureSurface);
    // The build option is the one fact changed between the two checks, so it alone decides about
    // the surface while the outputs are unknown.
    facts.pictureSurfaceBuilt = true;
    QVERIFY(DisplayRoute::choose(facts).pictureSurface);

    // No compositor at all is no silent one: Qt chooses as it would.
    qputenv("WAYLAND_DISPLAY", "nobody-here");
    // waylandSilent is still true from the first read. The probe must therefore write false
    // itself, not merely leave the flag alone.
    QVERIFY(!readWaylandDisplay(200ms, &facts.waylandSilent));
    QVERIFY(!facts.waylandSilent);
}

void TestDisplayRoute::socketPathFitsOrIsRefused_data()
{
    // A socket's path has 108 bytes, its ending zero included.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    QTest::newRow("107 bytes, the longest") << 107 << true;
    QTest::newRow("108 bytes, no room for the zero") << 108 << false;
}

void TestDisplayRoute::socketPathFitsOrIsRefused()
{
    QFETCH(int, length);
    QFETCH(bool, fits);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray folder = QFile::encodeName(runtime.path()) + '/';
    // Pads the file name so that the whole path has the wanted length: a folder of 30 bytes gets
    // 77 letters for 107. The folder has to be shorter than that length.
    const QByteArray path = folder + QByteArray(length - folder.size(), 'w');
    // Optional because the server exists for the fitting row alone; an address of 108 bytes would
    // leave no ending zero in its own copy.
    std::optional<SilentServer> compositor;
    if (fits) {
        compositor.emplace(path);
        QVERIFY(compositor->listening());
    }
    qputenv("WAYLAND_DISPLAY", path);
    // A path that fits reaches the compositor, which stays silent; one that does not is
    // refused before any connection, cleanly (the sanitizers watch the copy).
    bool silent = !fits;
    // silent starts as the opposite of what is expected, false for 107 bytes and true for 108, so
    // a probe that never wrote to it would fail the comparison below.
    QVERIFY(!readWaylandDisplay(200ms, &silent));
    QCOMPARE(silent, fits);
}

// A QCoreApplication is enough, since no window is opened. The .moc include has to stay, because
// the class with Q_OBJECT is defined in this source file.
FARBWACHT_TEST_ENTRY(tst_display_route, TestDisplayRoute, QCoreApplication)
#include "tst_display_route.moc"
