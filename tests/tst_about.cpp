#include "testscreen/about_text.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    // QtTest drops the warning patterns after each test function, so they are set again before
    // each one and each data row.
    void init() { failOnUnexpectedWarnings(); }
    void versionLine_data();
    void versionLine();
    void fiveLines();
    void copyrightShowsMessageAndChangesNothing();
};

void TestAbout::versionLine_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("line");
    QTest::newRow("1, 1, 0") << 1 << 1 << 0 << u"Farbwacht und Einstellhilfe Version 1.01.00"_s;
    // A 0 is put before the minor number and the revision whatever their length, so 12 gives 012
    // rather than being padded to two digits.
    QTest::newRow("two-digit minor") << 1 << 12 << 0
                                     << u"Farbwacht und Einstellhilfe Version 1.012.00"_s;
    QTest::newRow("two-digit revision") << 2 << 0 << 10
                                        << u"Farbwacht und Einstellhilfe Version 2.00.010"_s;
}

void TestAbout::versionLine()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, line);
    QCOMPARE(aboutText(major, minor, revision).split(u'\n').first(), line);
}

void TestAbout::fiveLines()
{
    const QStringList lines = aboutText(1, 1, 0).split(u'\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[1].isEmpty());
    QVERIFY(lines[2].contains("Farbwacht"_L1));
    QVERIFY(lines[3].startsWith("Email: "_L1) && lines[3].endsWith("@example.org"_L1));
    QVERIFY(lines[4].startsWith("Internet: https://"_L1) && lines[4].endsWith("example.org"_L1));
}

void TestAbout::copyrightShowsMessageAndChangesNothing()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.ColorIndex_Click(5);
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"untouched"_s);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Set up before the trigger, which opens the box. The box's properties are copied out while it
    // is open and compared afterwards.
    answerNextModal<QMessageBox>([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });

    f.window.CopyrightInfo->trigger();

    QCOMPARE(title, u"Copyright"_s);
    QCOMPARE(text, aboutText(FARBWACHT_VERSION_MAJOR, FARBWACHT_VERSION_MINOR,
                             FARBWACHT_VERSION_PATCH)); // the version the build was given
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(f.window.BackColor(), QColor(Qt::green));
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(5)"_s, u"Bildpunktanzeige"_s}));
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"untouched"_s);
}

FARBWACHT_TEST_ENTRY(tst_about, TestAbout, QApplication)
#include "tst_about.moc"
