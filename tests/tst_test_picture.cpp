#include "fonts/fitted_font.h"
#include "picture/stretched_picture.h"
#include "testscreen/embossed_label.h"
#include "picture/test_picture.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace TestPicture;

namespace {

constexpr QRgb kBlackPixel = 0xFF000000;
constexpr QRgb kWhitePixel = 0xFFFFFFFF;

bool insideCorner(int x, int y)
{
    const bool left = x < kCornerSquare, right = x >= kSize.width() - kCornerSquare;
    const bool top = y < kCornerSquare, bottom = y >= kSize.height() - kCornerSquare;
    return (left || right) && (top || bottom);
}

// What the widget paints, in its own pixels.
QImage shown(StretchedPicture &view, QRect area = {})
{
    return view.grab(area.isValid() ? area : view.rect()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

QSet<QRgb> coloursIn(const QImage &image, QRect area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours;
}

} // namespace

class TestTestPicture : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase() { m_picture = TestPicture::built(); }

    void builtPictureIsTheDrawnOne();
    void pictureHasItsSize();
    void gridLinesAreSinglePixels();
    void cornerSquaresHoldArrows();
    void gratingsAlternatePixelByPixel();
    void starburstSquaresRampFromBlackToLightGray();
    void colourBarsInTheirOrder_data();
    void colourBarsInTheirOrder();
    void stretchingKeepsPixelsPure_data();
    void stretchingKeepsPixelsPure();
    void partsRepaintLikeTheWhole();
    void testbildShowsPictureAndResolution();
    void testbildAtScreenSizes_data();
    void testbildAtScreenSizes();
    void resolutionLabelFitsAfterModeChange();
    void storedTestPictureComesBackAtStart();
    void colourChoiceEndsTestPicture();

private:
    QImage m_picture;
};

void TestTestPicture::builtPictureIsTheDrawnOne()
{
    // Carried in the program (the same pixels at every call, not drawn again) and equal to
    // what the drawing code draws now.
    QCOMPARE(TestPicture::built().constBits(), m_picture.constBits());
    QCOMPARE(m_picture.format(), QImage::Format_RGB32);
    QCOMPARE(m_picture, TestPicture::draw());
}

void TestTestPicture::pictureHasItsSize()
{
    QCOMPARE(m_picture.size(), QSize(1024, 768));
}

void TestTestPicture::gridLinesAreSinglePixels()
{
    // Along the top margin, above the circle, each vertical line is one gray pixel between
    // black ones; along the left margin the same holds for the horizontal lines.
    for (int i = 0; i <= kGridColumns; ++i) {
        const int x = kGridLeft + i * kGridStep;
        if (insideCorner(x, 10))
            continue;
        QCOMPARE(m_picture.pixel(x, 10), kGridGray);
        QCOMPARE(m_picture.pixel(x - 1, 10), kBlackPixel);
        QCOMPARE(m_picture.pixel(x + 1, 10), kBlackPixel);
    }
    for (int j = 0; j <= kGridRows; ++j) {
        const int y = kGridTop + j * kGridStep;
        if (insideCorner(5, y))
            continue;
        QCOMPARE(m_picture.pixel(5, y), kGridGray);
        QCOMPARE(m_picture.pixel(5, y - 1), kBlackPixel);
        QCOMPARE(m_picture.pixel(5, y + 1), kBlackPixel);
    }
}

void TestTestPicture::cornerSquaresHoldArrows()
{
    const int r = kSize.width() - 1;
    const int b = kSize.height() - 1;
    // Gray far from the arrow, black on the arrow near the corner, in all four corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)}) {
        const int sx = corner.x() == 0 ? 1 : -1;
        const int sy = corner.y() == 0 ? 1 : -1;
        const auto at = [&](int dx, int dy) {
            return m_picture.pixel(corner.x() + sx * dx, corner.y() + sy * dy);
        };
        QCOMPARE(at(55, 2), kGridGray);
        QCOMPARE(at(2, 55), kGridGray);
        QCOMPARE(at(57, 57), kGridGray);
        QCOMPARE(at(8, 8), kBlackPixel);
        QCOMPARE(at(30, 30), kBlackPixel);
    }
}

void TestTestPicture::gratingsAlternatePixelByPixel()
{
    // Every pixel: a column or a row of the wrong colour anywhere, the seam included, is one
    // the user would take for a fault of the monitor.
    const int middle = kGratings.left() + kGratings.width() / 2;
    for (int y = kGratings.top(); y <= kGratings.bottom(); ++y) {
        for (int x = kGratings.left(); x <= kGratings.right(); ++x) {
            const bool black = x < middle ? (x - kGratings.left()) % 2 : (y - kGratings.top()) % 2;
            if (m_picture.pixel(x, y) != (black ? kBlackPixel : kWhitePixel))
                QFAIL(qPrintable(u"pixel %1, %2"_s.arg(x).arg(y)));
        }
    }
}

void TestTestPicture::starburstSquaresRampFromBlackToLightGray()
{
    // Six squares behind the spokes, from black up to light gray in even steps: a monitor's
    // darkest and its middle grays side by side.
    constexpr int kSquares = 6;
    for (int i = 0; i < kSquares; ++i) {
        const int left = kStarbursts.left() + kStarbursts.width() * i / kSquares;
        const int level = 192 * i / (kSquares - 1);
        QCOMPARE(m_picture.pixel(left + 2, kStarbursts.top() + 2), qRgb(level, level, level));
    }
}

void TestTestPicture::colourBarsInTheirOrder_data()
{
    // Left to right: the fading bars show their colour at the top, the solid ones all down.
    QTest::addColumn<int>("bar");
    QTest::addColumn<QRgb>("colour");
    const std::pair<const char *, QRgb> bars[] = {
        {"fading red", 0xFFFF0000},   {"fading yellow", 0xFFFFFF00}, {"fading green", 0xFF00FF00},
        {"fading blue", 0xFF0000FF},  {"red", 0xFFFF0000},           {"yellow", 0xFFFFFF00},
        {"green", 0xFF00FF00},        {"cyan", 0xFF00FFFF},          {"blue", 0xFF0000FF},
        {"magenta", 0xFFFF00FF},      {"dark red", 0xFF800000}};
    static_assert(std::size(bars) == kFadingBars + kSolidBars);
    for (int i = 0; i < int(std::size(bars)); ++i)
        QTest::newRow(bars[i].first) << i << bars[i].second;
}

void TestTestPicture::colourBarsInTheirOrder()
{
    QFETCH(int, bar);
    QFETCH(QRgb, colour);
    constexpr int kBars = kFadingBars + kSolidBars;
    const int left = kColourBars.left() + kColourBars.width() * bar / kBars;
    const int right = kColourBars.left() + kColourBars.width() * (bar + 1) / kBars - 1;
    const QRect area(QPoint(left, kColourBars.top()), QPoint(right, kColourBars.bottom()));
    if (bar < kFadingBars) {
        // The fade's first row is half a step into it.
        const auto near = [](QRgb a, QRgb b) {
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))}) <= 2;
        };
        for (const QPoint at : {area.topLeft(), area.topRight()})
            QVERIFY2(near(m_picture.pixel(at), colour), qPrintable(QColor(m_picture.pixel(at)).name()));
        const QRgb bottom = m_picture.pixel(left, area.bottom());
        QVERIFY2(near(bottom, 0xFFFFFFFF), qPrintable(QColor(bottom).name()));
    } else {
        QCOMPARE(coloursIn(m_picture, area), QSet<QRgb>{colour});
    }
}

void TestTestPicture::stretchingKeepsPixelsPure_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    QTest::newRow("1280 x 1024") << QSize(1280, 1024);
    QTest::newRow("800 x 600") << QSize(800, 600);
}

void TestTestPicture::stretchingKeepsPixelsPure()
{
    // A smoothing filter would blend the one-pixel gratings and grid lines into grays.
    QFETCH(QSize, screen);
    QWidget parent;
    StretchedPicture view(&parent);
    view.setPicture(m_picture);
    view.resize(screen);
    const QImage stretched = shown(view);
    QCOMPARE(stretched.size(), screen);

    const double sx = screen.width() / 1024.0, sy = screen.height() / 768.0;
    const QRect gratings(int(std::ceil(kGratings.left() * sx)), int(std::ceil(kGratings.top() * sy)),
                         int(kGratings.width() * sx) - 2, int(kGratings.height() * sy) - 2);
    QCOMPARE(coloursIn(stretched, gratings), (QSet<QRgb>{kBlackPixel, kWhitePixel}));
    QCOMPARE(coloursIn(stretched, QRect(0, int(10 * sy), screen.width() / 3, 1)),
             (QSet<QRgb>{kBlackPixel, kGridGray}));
    QCOMPARE(stretched.pixel(0, 0), kGridGray);
    QCOMPARE(stretched.pixel(screen.width() - 1, screen.height() - 1), kGridGray);
    // Each screen pixel shows the picture pixel under its centre: at 800 x 600 the last
    // column is the picture's column 1023, which its left edge would miss.
    const int w = screen.width(), h = screen.height();
    for (int y = 0; y < h; ++y) {
        QCOMPARE(stretched.pixel(w - 1, y), m_picture.pixel(1023, (2 * y + 1) * 768 / (2 * h)));
        QCOMPARE(stretched.pixel(0, y), m_picture.pixel(0, (2 * y + 1) * 768 / (2 * h)));
    }
    for (int x = 0; x < w; ++x)
        QCOMPARE(stretched.pixel(x, h - 1), m_picture.pixel((2 * x + 1) * 1024 / (2 * w), 767));
}

void TestTestPicture::partsRepaintLikeTheWhole()
{
    // A part repainted alone (under a closing menu, behind a label) must come out as the same
    // pixels as in the whole picture, whatever its edges.
    QWidget parent;
    StretchedPicture view(&parent);
    view.setPicture(m_picture);
    view.resize(1920, 1080);
    const QImage whole = shown(view);
    for (const QRect part : {QRect(0, 0, 1, 1), QRect(1, 1, 3, 2), QRect(217, 390, 201, 77),
                             QRect(1001, 33, 919, 1047), QRect(1919, 1079, 1, 1)})
        QCOMPARE(shown(view, part), whole.copy(part));
    // Each pixel shows the picture pixel under its centre.
    QCOMPARE(whole.pixel(0, 0), m_picture.pixel(0, 0));
    QCOMPARE(whole.pixel(1000, 500), m_picture.pixel(2001 * 1024 / 3840, 1001 * 768 / 2160));
    QCOMPARE(whole.pixel(1919, 1079), m_picture.pixel(1023, 767));
}

void TestTestPicture::testbildShowsPictureAndResolution()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.ColorIndex_Click(3);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.Timer_Timer();

    f.window.Testbild->trigger();

    QCOMPARE(f.marks(), (QStringList{u"Testbild"_s, u"Bildpunktanzeige"_s}));
    QVERIFY(!f.window.ImageTestBild->isHidden());
    QVERIFY(!f.window.Höhe->isHidden());
    QCOMPARE(f.window.BackColor(), QColor(Qt::black));
    QVERIFY(!f.window.Bild->isHidden());
    QVERIFY(f.window.Timer->isActive());
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"7"_s);
    // The position label keeps the colour of the last plain colour until the mouse moves.
    QCOMPARE(f.window.Mausposition->backColor(), QColor(Qt::red));

    // Chosen again, it repeats everything.
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"stale"_s);
    f.window.Timer_Timer();
    f.window.Testbild->trigger();
    QCOMPARE(f.marks(), (QStringList{u"Testbild"_s, u"Bildpunktanzeige"_s}));
    QVERIFY(!f.window.Bild->isHidden());
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"7"_s);
}

void TestTestPicture::testbildAtScreenSizes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("left");
    QTest::newRow("1920 x 1080") << QSize(1920, 1080)
                                 << u"Bildschirm Auflösung 1920 Duded x 1080 Duded"_s << 800;
    QTest::newRow("1280 x 1024") << QSize(1280, 1024)
                                 << u"Bildschirm Auflösung 1280 Duded x 1024 Duded"_s << 480;
    QTest::newRow("3840 x 2160") << QSize(3840, 2160)
                                 << u"Bildschirm Auflösung 3840 Duded x 2160 Duded"_s << 1760;
}

void TestTestPicture::testbildAtScreenSizes()
{
    QFETCH(QSize, screen);
    QFETCH(QString, text);
    QFETCH(int, left);
    WindowFixture f;
    f.window.Form_Load();
    f.window.Testbild_Click();
    f.window.setGeometry(QRect(QPoint(0, 0), screen));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    QTRY_COMPARE(f.window.ImageTestBild->geometry(), QRect(QPoint(0, 0), screen));
    QCOMPARE(f.window.ImageTestBild->devicePixels(), screen);
    QCOMPARE(f.window.Höhe->text(), text);
    QCOMPARE(f.window.Höhe->geometry(), QRect(left, 0, 320, 20));
    // At its own 12 pt, in the face the start command installs, the text fits on one line.
    QTRY_VERIFY(!f.window.Höhe->isHidden());
    QVERIFY2(f.window.Höhe->font().pointSizeF() == 12,
             qPrintable(u"%1 pt in %2"_s.arg(f.window.Höhe->font().pointSizeF())
                            .arg(QFontInfo(f.window.Höhe->font()).family())));
    QVERIFY(QFontMetrics(f.window.Höhe->font()).horizontalAdvance(text) <= 320);
    // The icon and both labels lie above the picture.
    const QWidgetList children = [&f] {
        QWidgetList list;
        for (QObject *child : f.window.children()) {
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
                list << widget;
        }
        return list;
    }();
    const qsizetype picture = children.indexOf(f.window.ImageTestBild);
    for (QWidget *overlay : {static_cast<QWidget *>(f.window.Bild),
                             static_cast<QWidget *>(f.window.Mausposition),
                             static_cast<QWidget *>(f.window.Höhe)})
        QVERIFY(children.indexOf(overlay) > picture);
}

void TestTestPicture::resolutionLabelFitsAfterModeChange()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.Testbild_Click();
    f.window.setGeometry(0, 0, 1024, 768);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_VERIFY(!f.window.Höhe->isHidden());
    const QFont before = f.window.Höhe->font();

    // The screen gets a new mode while the picture shows: a longer text in the same box,
    // seven digits a side so that even the narrow face needs a smaller size (where the face
    // is missing, the last resort). The window is hidden meanwhile, so that no backing store
    // is made for it, and the mode's resize is handled at once.
    f.window.hide();
    f.window.resize(1000000, 1000000);
    f.window.Form_Resize();
    const QString text = u"Bildschirm Auflösung 1000000 Duded x 1000000 Duded"_s;
    QCOMPARE(f.window.Höhe->text(), text);
    const QFont fitted = fontFittingBox(EmbossedLabel::classicFont(), text, f.window.Höhe->size());
    QVERIFY2(fitted != before, "the longer text should need a smaller font");
    QCOMPARE(f.window.Höhe->font(), fitted);
}

void TestTestPicture::storedTestPictureComesBackAtStart()
{
    WindowFixture f;
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"7"_s);
    f.window.Form_Load();
    QCOMPARE(f.marks(), (QStringList{u"Testbild"_s, u"Bildpunktanzeige"_s}));
    QVERIFY(!f.window.ImageTestBild->isHidden());
    QCOMPARE(f.window.BackColor(), QColor(Qt::black));
    QCOMPARE(f.window.Mausposition->backColor(), QColor(Qt::black)); // as created
    // The resolution label follows the picture's first frame.
    QVERIFY(f.window.Höhe->isHidden());
    f.window.show();
    QTRY_VERIFY(!f.window.Höhe->isHidden());
}

void TestTestPicture::colourChoiceEndsTestPicture()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.Testbild_Click();
    f.window.ColorIndex[1]->trigger();
    QVERIFY(f.window.ImageTestBild->isHidden());
    QVERIFY(f.window.Höhe->isHidden());
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(1)"_s, u"Bildpunktanzeige"_s}));
    QCOMPARE(f.window.BackColor(), QColor(Qt::black));
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"1"_s);
}

FARBWACHT_TEST_ENTRY(tst_test_picture, TestTestPicture, QApplication)
#include "tst_test_picture.moc"
