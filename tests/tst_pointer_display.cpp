#include "testscreen/embossed_label.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The window at 1024 x 768, loaded and shown; moves go through the native window, so they
// reach whatever is under the pointer, as real ones do.
struct ShownWindow : WindowFixture
{
    ShownWindow()
    {
        window.Form_Load();
        window.setGeometry(0, 0, 1024, 768);
        window.show();
        shown = QTest::qWaitForWindowExposed(&window);
    }
    void moveTo(QPoint at)
    {
        if (!at.isNull()) {
            QTest::mouseMove(window.windowHandle(), at);
            return;
        }
        // QTest reads a null point as "the centre", so the top-left pixel goes by hand.
        sendMove(at);
    }
    // A move as the native window has it, in scaled units that need not be whole; Qt rounds
    // it on its way to the widget.
    void sendNativeMove(QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window.windowHandle(), &move);
    }
    // A move straight to the window, at a position in scaled units that need not be whole.
    void sendMove(QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
    }
    bool shown = false;
};

class TestPointerDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void storedStateIsRestored_data();
    void storedStateIsRestored();
    void entryTogglesAndStores();
    void labelShowsPixelUnderPointer_data();
    void labelShowsPixelUnderPointer();
    void labelFollowsMovesWithButtonsDown();
    void labelWidthFollowsText();
    void labelDrawsTextOnEachNewBackground();
    void offHidesAtNextMoveAndOnShowsAgain();
    void movesOverTheIconLeaveTheLabel();
    void positionsRoundAtFractionalScale_data();
    void positionsRoundAtFractionalScale();
    void windowPositionsNameTheirPixel_data();
    void windowPositionsNameTheirPixel();
};

void TestPointerDisplay::storedStateIsRestored_data()
{
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<bool>("checked");
    QTest::newRow("absent") << QString() << true;
    QTest::newRow("True") << u"True"_s << true;
    QTest::newRow("False") << u"False"_s << false;
    QTest::newRow("unknown text") << u"nein"_s << true;
}

void TestPointerDisplay::storedStateIsRestored()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    WindowFixture f;
    if (!stored.isNull())
        f.setFarbwacht(u"Status"_s, u"Bildpunktanzeige"_s, stored);
    f.window.Form_Load();
    QCOMPARE(f.window.Bildpunktanzeige->isChecked(), checked);
    QCOMPARE(f.window.Mausposition->text(), u"Höhe + Breit"_s); // until the mouse moves
    QVERIFY(!f.window.Mausposition->isHidden());
}

void TestPointerDisplay::entryTogglesAndStores()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.Bildpunktanzeige->trigger();
    QVERIFY(!f.window.Bildpunktanzeige->isChecked());
    QCOMPARE(f.farbwacht(u"Status"_s, u"Bildpunktanzeige"_s), u"False"_s);
    f.window.Bildpunktanzeige->trigger();
    QVERIFY(f.window.Bildpunktanzeige->isChecked());
    QCOMPARE(f.farbwacht(u"Status"_s, u"Bildpunktanzeige"_s), u"True"_s);
}

void TestPointerDisplay::labelShowsPixelUnderPointer_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("text");
    QTest::newRow("top-left pixel") << QPoint(0, 0) << u" Bildpunkt 1 x 1 "_s;
    QTest::newRow("bottom-right pixel") << QPoint(1023, 767) << u" Bildpunkt 1024 x 768 "_s;
    QTest::newRow("over the position label") << QPoint(120, 10) << u" Bildpunkt 121 x 11 "_s;
    QTest::newRow("over the resolution label") << QPoint(500, 3) << u" Bildpunkt 501 x 4 "_s;
    QTest::newRow("over the test picture") << QPoint(700, 400) << u" Bildpunkt 701 x 401 "_s;
}

void TestPointerDisplay::labelShowsPixelUnderPointer()
{
    QFETCH(QPoint, at);
    QFETCH(QString, text);
    ShownWindow f;
    QVERIFY(f.shown);
    f.window.Testbild_Click();
    f.window.Timer_Timer();
    f.moveTo(at);
    QCOMPARE(f.window.Mausposition->text(), text);
    QVERIFY(!f.window.Mausposition->isHidden());
    QCOMPARE(f.window.Mausposition->backColor(), f.window.BackColor());
}

void TestPointerDisplay::labelFollowsMovesWithButtonsDown()
{
    ShownWindow f;
    QVERIFY(f.shown);
    f.window.ColorIndex_Click(4);
    QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    f.moveTo(QPoint(310, 320));
    QCOMPARE(f.window.Mausposition->text(), u" Bildpunkt 311 x 321 "_s);
    QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(310, 320));
}

void TestPointerDisplay::labelWidthFollowsText()
{
    ShownWindow f;
    QVERIFY(f.shown);
    f.moveTo(QPoint(0, 0));
    const int narrow = f.window.Mausposition->width();
    f.moveTo(QPoint(1000, 700));
    const int wide = f.window.Mausposition->width();
    QVERIFY2(wide > narrow, qPrintable(u"%1 <= %2"_s.arg(wide).arg(narrow)));
    // The text's width and the etched copy's pixel beside it, no more.
    const int text = f.window.Mausposition->sizeHint().width();
    QVERIFY2(wide > text && wide <= text + 3, qPrintable(u"%1 for %2"_s.arg(wide).arg(text)));
    f.moveTo(QPoint(1, 1));
    QCOMPARE(f.window.Mausposition->width(), narrow);
    QCOMPARE(f.window.Mausposition->pos(), QPoint(98, 0));
    QCOMPARE(f.window.Mausposition->height(), 20);
}

// The label as drawn straight onto its background: the text etched in Dark with a Light
// copy one pixel below and to the right.
QImage etchedDirectly(const EmbossedLabel &label, const QString &text, const QColor &back)
{
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(back);
    QPainter painter(&image);
    painter.setFont(label.font());
    const QRect area(QPoint(0, 0), label.size());
    const int flags = int(label.alignment());
    painter.setPen(label.palette().color(QPalette::Active, QPalette::Light));
    painter.drawText(area.translated(1, 1), flags, text);
    painter.setPen(label.palette().color(QPalette::Active, QPalette::Dark));
    painter.drawText(area, flags, text);
    return image;
}

void TestPointerDisplay::labelDrawsTextOnEachNewBackground()
{
    // The text is drawn once and reused; a new text or background must still show at once,
    // as if drawn straight onto the background (rounding may differ by one step).
    QWidget parent;
    EmbossedLabel label(QString(), Qt::AlignLeft | Qt::AlignVCenter, &parent);
    label.setFont(EmbossedLabel::classicFont());
    label.setGeometry(98, 0, 0, 20);
    const std::pair<QString, QColor> steps[] = {{u" Bildpunkt 1 x 1 "_s, kRed},
                                                {u" Bildpunkt 1 x 1 "_s, kBlue},
                                                {u" Bildpunkt 1920 x 1080 "_s, kBlue},
                                                {u" Bildpunkt 1 x 1 "_s, kWhite},
                                                {u" Bildpunkt 1 x 2 "_s, kWhite}};
    for (const auto &[text, back] : steps) {
        label.setBackColor(back);
        label.setTextFittingWidth(text);
        const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = etchedDirectly(label, text, back);
        QCOMPARE(shown.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 1, qPrintable(u"%1 on %2: off by %3"_s.arg(text, back.name()).arg(worst)));
    }
}

void TestPointerDisplay::offHidesAtNextMoveAndOnShowsAgain()
{
    ShownWindow f;
    QVERIFY(f.shown);
    f.moveTo(QPoint(200, 200));
    f.window.Bildpunktanzeige_Click();
    QVERIFY(!f.window.Mausposition->isHidden()); // not at once
    f.moveTo(QPoint(210, 200));
    QVERIFY(f.window.Mausposition->isHidden());
    QCOMPARE(f.window.Mausposition->text(), u" Bildpunkt 201 x 201 "_s);

    f.window.Bildpunktanzeige_Click();
    QVERIFY(f.window.Mausposition->isHidden());
    f.moveTo(QPoint(220, 200));
    QVERIFY(!f.window.Mausposition->isHidden());
    QCOMPARE(f.window.Mausposition->text(), u" Bildpunkt 221 x 201 "_s);
}

void TestPointerDisplay::movesOverTheIconLeaveTheLabel()
{
    ShownWindow f;
    QVERIFY(f.shown);
    f.moveTo(QPoint(200, 200));
    f.window.ColorIndex_Click(3); // the icon shows for a second
    f.moveTo(QPoint(20, 20));
    QCOMPARE(f.window.Mausposition->text(), u" Bildpunkt 201 x 201 "_s);
    f.window.Timer_Timer(); // the icon has gone: the same spot is the window's again
    f.moveTo(QPoint(21, 20));
    QCOMPARE(f.window.Mausposition->text(), u" Bildpunkt 22 x 21 "_s);
}

void TestPointerDisplay::positionsRoundAtFractionalScale_data()
{
    // Qt's positions in scaled units, as a desktop at 1.25 gives them; the screen's pixel is
    // the nearest one, not the one a truncation lands on.
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QString>("text");
    QTest::newRow("three quarters past a pixel") << QPointF(3, 3) << u" Bildpunkt 5 x 5 "_s;
    QTest::newRow("half way") << QPointF(2, 2) << u" Bildpunkt 4 x 4 "_s;
    QTest::newRow("just below a pixel") << QPointF(799.999, 3.199) << u" Bildpunkt 1001 x 5 "_s;
    QTest::newRow("on a pixel") << QPointF(4, 8) << u" Bildpunkt 6 x 11 "_s;
}

void TestPointerDisplay::positionsRoundAtFractionalScale()
{
    QFETCH(QPointF, at);
    QFETCH(QString, text);
    ShownWindow f;
    QVERIFY(f.shown);
    if (f.window.devicePixelRatioF() != 1.25)
        QSKIP("needs a display scaling of 1.25: ctest runs it as tst_pointer_display_at_1_25");
    // No X server here, as on Wayland: the pixel comes from Qt's position alone.
    f.sendMove(at);
    QCOMPARE(f.window.Mausposition->text(), text);
}

void TestPointerDisplay::windowPositionsNameTheirPixel_data()
{
    // Screen pixels of the 1024 x 768 window at 1.25 (1280 x 960) or 1.5 (1536 x 1152), each
    // pointed at on its top-left corner and just inside its bottom-right one.
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("top-left pixel") << QPoint(0, 0);
    QTest::newRow("third pixel, which Wayland's cut would send to the second") << QPoint(3, 3);
    QTest::newRow("a pixel between two scaled units") << QPoint(1001, 7);
    QTest::newRow("last column and row, 1.25") << QPoint(1279, 959);
    QTest::newRow("last column and row, 1.5") << QPoint(1535, 1151);
}

void TestPointerDisplay::windowPositionsNameTheirPixel()
{
    QFETCH(QPoint, pixel);
    ShownWindow f;
    QVERIFY(f.shown);
    const qreal scale = f.window.devicePixelRatioF();
    if (scale == 1.0)
        QSKIP("needs a fractional display scaling: ctest runs it at 1.25 and 1.5");
    if (pixel.x() >= qRound(1024 * scale) || pixel.y() >= qRound(768 * scale))
        QSKIP("a pixel of the other scale");
    const QString text = u" Bildpunkt %1 x %2 "_s.arg(pixel.x() + 1).arg(pixel.y() + 1);
    // The compositor sends positions cut down to 1/256 of a scaled unit.
    const auto wayland = [scale](qreal device) { return std::floor(device / scale * 256) / 256; };
    for (const qreal inside : {0.0, 0.99}) {
        f.sendNativeMove(QPointF(wayland(pixel.x() + inside), wayland(pixel.y() + inside)));
        QCOMPARE(f.window.Mausposition->text(), text);
    }
}

FARBWACHT_TEST_ENTRY(tst_pointer_display, TestPointerDisplay, QApplication)
#include "tst_pointer_display.moc"
