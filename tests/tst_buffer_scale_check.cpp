#include "wayland/buffer_scale_check.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {
// Green on its left half and red on its right, in its own units: painted at a wrong ratio,
// the halves land elsewhere in the buffer's pixels.
class HalvesWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width() / 2, height(), Qt::green);
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::red);
    }
};
} // namespace

class TestBufferScaleCheck : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void bufferOfAnotherScaleIsPaintedAtTheWindows_data();
    void bufferOfAnotherScaleIsPaintedAtTheWindows();
};

void TestBufferScaleCheck::bufferOfAnotherScaleIsPaintedAtTheWindows_data()
{
    QTest::addColumn<qreal>("bufferRatio");
    QTest::newRow("made at a larger scale") << qreal(2);
    QTest::newRow("made at a smaller scale") << qreal(0.5); // the picture in a corner
}

// The offscreen platform paints into one buffer each time, as Qt's Wayland backing store does
// where the compositor gives a buffer of the old scale straight back: painting into another
// does not help, and only the buffer's own ratio set anew does.
void TestBufferScaleCheck::bufferOfAnotherScaleIsPaintedAtTheWindows()
{
    QFETCH(qreal, bufferRatio);
    HalvesWindow window;
    window.resize(40, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!BufferScaleCheck::follow(&window))
        QSKIP("built without Qt's private QPA header, where no buffer is checked");
    QPaintDevice *device = window.backingStore()->paintDevice();
    QCOMPARE(device->devType(), int(QInternal::Image));
    auto *buffer = static_cast<QImage *>(device);
    QCOMPARE(buffer->devicePixelRatio(), window.devicePixelRatioF());

    buffer->setDevicePixelRatio(bufferRatio);
    window.repaint();

    QTRY_COMPARE(buffer->devicePixelRatio(), window.devicePixelRatioF());
    QTRY_COMPARE(buffer->pixel(5, 10), QColor(Qt::green).rgb());
    QTRY_COMPARE(buffer->pixel(15, 10), QColor(Qt::green).rgb());
    QTRY_COMPARE(buffer->pixel(25, 10), QColor(Qt::red).rgb());
    QTRY_COMPARE(buffer->pixel(35, 10), QColor(Qt::red).rgb());
}

FARBWACHT_TEST_ENTRY(tst_buffer_scale_check, TestBufferScaleCheck, QApplication)
#include "tst_buffer_scale_check.moc"
