/*
 * Drives the timed colour change through a test window whose clock is a plain number and whose
 * timer is fired by hand, so ten seconds or five days pass without waiting. A test stores its pace
 * or duration, triggers AUTO_Wechsel, and the dialog's answer decides through the stored Go value
 * whether the change starts. Ticks then move the clock and fire the timer, after which the painted
 * colour, the menu marks, the timer and the stored values are compared. Settings have to be in
 * place before the step that reads them: the pace before the trigger, the duration before the
 * tick.
 */
#include "autochange/auto_change_dialog.h"
#include "settings/stored_settings.h"
#include "testscreen/timed_change.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A window whose change dialog answers Start at once (writing what the real one writes).
struct ChangeFixture : WindowFixture
{
    ChangeFixture()
    {
        // Writing Go is what makes the change start; an answer that leaves it alone counts as
        // cancelled, as abbruchStartsNothing shows. Tests that need another answer replace this
        // function before they trigger the entry.
        window.dialogAnswer = [this] { setDuded(u"Go"_s, u"True"_s); };
        window.Form_Load();
    }

    // One tick of the change timer, `atMs` on the steady clock.
    void tickAt(qint64 atMs)
    {
        // The clock has to be set before the timer fires, because the tick compares it with the
        // start time. It then stands still until it is set again, so a change started after
        // tickAt(1500) starts at 1500.
        window.clock = atMs;
        window.changeTick();
    }
    bool running() const { return window.Timer_Auto->isActive(); }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data; init runs again before every row. Tests that need a window build their own fixture,
// so no cycle position or stored value carries over from one to the next.
class TestTimedChange : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void startRunsAtTheStoredPace();
    void colourFollowsTheCycleAndPaintsLikeTheMenu();
    void stopsAtTheDurationAndLastTickStillPaints_data();
    void stopsAtTheDurationAndLastTickStillPaints();
    void durationIsReadOnEveryTick();
    void aChangeAcrossMidnightEndsAfterItsDuration();
    void theClockIsTheMonotonicOne();
    void choosingTheEntryAgainStopsAtOnce();
    void abbruchStartsNothing();
    void secondChangeContinuesTheCycle();
    void damagedPace_data();
    void damagedPace();
    void damagedDuration_data();
    void damagedDuration();
    void tickWhileTheChooserWaits();
    void realDialogStartsAndCancels_data();
    void realDialogStartsAndCancels();
};

void TestTimedChange::startRunsAtTheStoredPace()
{
    ChangeFixture f;
    // A start time other than zero, so the check of autoStartTime tells a recorded time from a
    // number nobody set.
    f.window.clock = 123456;
    bool checkedWhileOpen = false;
    f.window.dialogAnswer = [&] {
        checkedWhileOpen = f.window.AUTO_Wechsel->isChecked();
        // A failed check in here leaves only the lambda, not the test. That is why the checked
        // state is carried out in a variable and verified below, which also proves that the dialog
        // step ran at all.
        QVERIFY(!f.running());
        f.setDuded(u"Go"_s, u"True"_s);
    };

    f.window.AUTO_Wechsel->trigger();

    QVERIFY(checkedWhileOpen);
    QVERIFY(f.window.AUTO_Wechsel->isChecked());
    QVERIFY(f.running());
    QCOMPARE(f.window.Timer_Auto->interval(), 500);
    QCOMPARE(f.window.Timer_Auto->timerType(), Qt::PreciseTimer);
    QCOMPARE(f.window.timedChange().autoStartTime(), 123456);
    QCOMPARE(f.window.BackColor(), kWhite); // the first tick comes one pause later
}

void TestTimedChange::colourFollowsTheCycleAndPaintsLikeTheMenu()
{
    ChangeFixture f;
    // Starts from the test picture, so the loop also shows that a tick hides ImageTestBild, shows
    // Bild and takes the mark off Testbild.
    f.window.Testbild_Click();
    f.window.AUTO_Wechsel->trigger();
    // Pairs of menu index and colour in the order they are painted. Index 2 is not part of the
    // cycle, and after 5 it goes back to 0.
    const QList<std::pair<int, QColor>> cycle{{0, kWhite}, {1, kBlack}, {3, kRed}, {4, kBlue},
                                              {5, kGreen}};
    // Twelve ticks make two full rounds and two more steps: tick 7 gives 7 % 5 = 2, which is index
    // 3, red. The last one comes at 6000 ms, before the duration is up, so AUTO_Wechsel stays
    // marked throughout.
    for (int tick = 0; tick < 12; ++tick) {
        f.window.Timer_Timer();
        f.tickAt(500 * (tick + 1));
        const auto [index, colour] = cycle[tick % cycle.size()];
        QCOMPARE(f.window.BackColor(), colour);
        QCOMPARE(f.marks(), (QStringList{u"ColorIndex(%1)"_s.arg(index), u"AUTO_Wechsel"_s,
                                         u"Bildpunktanzeige"_s}));
        QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), QString::number(index));
        QVERIFY(!f.window.Bild->isHidden());
        QVERIFY(f.window.ImageTestBild->isHidden());
    }
}

void TestTimedChange::stopsAtTheDurationAndLastTickStillPaints_data()
{
    QTest::addColumn<QString>("duration");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("tickMs");
    QTest::addColumn<bool>("stops");
    // Both times are read to the whole second before they are subtracted.
    QTest::newRow("9.999 s") << u"10"_s << qint64(5000) << qint64(14999) << false;
    QTest::newRow("10 s") << u"10"_s << qint64(5000) << qint64(15000) << true;
    // 5999 ms counts as second 5 and 15000 ms as second 15, so the difference is 10 and the change
    // stops although only 9001 ms have passed.
    QTest::newRow("9.001 s across a second boundary") << u"10"_s << qint64(5999) << qint64(15000)
                                                      << true;
    QTest::newRow("10.998 s within the ninth") << u"10"_s << qint64(5001) << qint64(14999)
                                               << false;
    // Only the elapsed time is cut to whole seconds, not the duration: 10 is still below 10.5, so
    // the change ends at 11.
    QTest::newRow("fraction: 10 of 10.5") << u"10.5"_s << qint64(5000) << qint64(15000) << false;
    QTest::newRow("fraction: 11 of 10.5") << u"10.5"_s << qint64(5000) << qint64(16000) << true;
    QTest::newRow("60 s") << u"60"_s << qint64(0) << qint64(60000) << true;
}

void TestTimedChange::stopsAtTheDurationAndLastTickStillPaints()
{
    QFETCH(QString, duration);
    QFETCH(qint64, startMs);
    QFETCH(qint64, tickMs);
    QFETCH(bool, stops);
    ChangeFixture f;
    f.setDuded(u"Combo_Brek"_s, duration);
    f.window.clock = startMs;
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(startMs + 500); // white
    f.tickAt(startMs + 1000); // black

    // The third tick is red whether or not it ends the change, so a tick that reaches the duration
    // must paint as well as stop.
    f.tickAt(tickMs);

    QCOMPARE(f.window.BackColor(), kRed);
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"3"_s);
    // The colour the change ends on is on the disk when the last tick's handler returns.
    if (stops)
        QVERIFY(f.store.flush(std::chrono::milliseconds(0)));
    QCOMPARE(f.running(), !stops);
    QCOMPARE(f.window.AUTO_Wechsel->isChecked(), !stops);
}

void TestTimedChange::durationIsReadOnEveryTick()
{
    ChangeFixture f;
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(5000);
    f.setDuded(u"Combo_Brek"_s, u"20"_s);
    // Ten seconds have passed, which would end a change of the usual ten. It runs on because the
    // 20 stored meanwhile already counts; the 12 stored next ends it at 12000.
    f.tickAt(10000);
    QVERIFY(f.running());
    f.setDuded(u"Combo_Brek"_s, u"12"_s);
    f.tickAt(12000);
    QVERIFY(!f.running());
}

void TestTimedChange::aChangeAcrossMidnightEndsAfterItsDuration()
{
    // Counted on a clock that knows no days: 23:59:55 to 00:00:05 is ten seconds.
    constexpr qint64 kDay = 24 * 3600 * 1000;
    ChangeFixture f;
    // Starts at second 431995. The tick at 432004999 ms counts as 9 seconds and runs on, the one
    // at 432005000 ms as 10 and stops. A count that began again at midnight would go backwards
    // here.
    f.window.clock = 5 * kDay - 5000;
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(5 * kDay - 1000);
    f.tickAt(5 * kDay + 4999);
    QVERIFY(f.running());
    f.tickAt(5 * kDay + 5000);
    QVERIFY(!f.running());
}

void TestTimedChange::theClockIsTheMonotonicOne()
{
    // The change is timed on the same clock as QElapsedTimer, which date and time changes
    // do not move, not on the wall clock.
    QElapsedTimer monotonic;
    monotonic.start();
    // Asks the static function directly, since the test window puts its own clock in place of the
    // real one. The second of slack allows for a slow machine between the two readings.
    QVERIFY(qAbs(TimedChange::steadyMilliseconds() - monotonic.msecsSinceReference()) < 1000);
}

void TestTimedChange::choosingTheEntryAgainStopsAtOnce()
{
    ChangeFixture f;
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(500);
    f.tickAt(1000);

    // The entry is checked now, so this trigger stops the change instead of opening the dialog
    // again. The last colour stays on the screen and Go goes back to False.
    f.window.AUTO_Wechsel->trigger();

    QVERIFY(!f.running());
    QVERIFY(!f.window.AUTO_Wechsel->isChecked());
    QCOMPARE(f.window.dialogsOpened, 1);
    QCOMPARE(f.duded(u"Go"_s), u"False"_s);
    QCOMPARE(f.window.BackColor(), kBlack);
}

void TestTimedChange::abbruchStartsNothing()
{
    ChangeFixture f;
    f.setDuded(u"Go"_s, u"True"_s); // left over from an earlier change
    // An answer that does nothing, not an empty function: with an empty one the test window would
    // open the real dialog and wait for it. The old True must not be taken for a Start.
    f.window.dialogAnswer = [] {};

    f.window.AUTO_Wechsel->trigger();

    QVERIFY(!f.running());
    QVERIFY(!f.window.AUTO_Wechsel->isChecked());
    QCOMPARE(f.duded(u"Go"_s), u"False"_s);
}

void TestTimedChange::secondChangeContinuesTheCycle()
{
    ChangeFixture f;
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(500);
    f.tickAt(1000);
    f.tickAt(1500); // red
    f.window.AUTO_Wechsel->trigger();

    // Starts again after the stop above. The position in the cycle outlives the stop, so blue
    // follows red instead of white coming first.
    f.window.AUTO_Wechsel->trigger();
    f.tickAt(2000);
    QCOMPARE(f.window.BackColor(), kBlue);
    f.tickAt(2500);
    QCOMPARE(f.window.BackColor(), kGreen);
    f.tickAt(3000);
    QCOMPARE(f.window.BackColor(), kWhite);
}

void TestTimedChange::damagedPace_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("interval");
    QTest::newRow("shortest") << u"10"_s << 10;
    QTest::newRow("longest") << u"1000"_s << 1000;
    // The pace need not be one the dialog offers: whole numbers from 1 up to the largest int are
    // taken as they are.
    QTest::newRow("not a list entry") << u"255"_s << 255;
    QTest::newRow("below the list") << u"9"_s << 9;
    QTest::newRow("one") << u"1"_s << 1;
    QTest::newRow("two seconds") << u"2000"_s << 2000;
    QTest::newRow("the timer's longest") << u"2147483647"_s << 2147483647;
    // Zero, negative numbers, fractions, exponents, other text and numbers too large for an int,
    // from 2147483648 on, all give 500.
    for (const QString &bad : {u"0"_s, u"-10"_s, u"abc"_s, u""_s, u"12.5"_s, u"1e2"_s,
                               u"2147483648"_s, u"99999999999999999999"_s}) {
        QTest::newRow(qPrintable(u"'%1'"_s.arg(bad))) << bad << 500;
    }
}

void TestTimedChange::damagedPace()
{
    QFETCH(QString, stored);
    QFETCH(int, interval);
    // Checks the reading of the text by itself first, then that the same value reaches the timer.
    QCOMPARE(StoredSettings::pauseMilliseconds(stored), interval);
    ChangeFixture f;
    f.setDuded(u"MSTime"_s, stored);
    f.window.AUTO_Wechsel->trigger();
    QCOMPARE(f.window.Timer_Auto->interval(), interval);
}

void TestTimedChange::damagedDuration_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("seconds");
    QTest::newRow("shortest") << u"1"_s << 1.0;
    QTest::newRow("an hour") << u"3600"_s << 3600.0;
    QTest::newRow("fraction") << u"2.5"_s << 2.5;
    // Zero and negative durations are kept, not replaced: the elapsed time has already reached
    // them at the first tick, which paints and ends the change.
    QTest::newRow("zero: one tick") << u"0"_s << 0.0;
    QTest::newRow("below zero: one tick") << u"-1"_s << -1.0;
    QTest::newRow("half a second") << u"0.5"_s << 0.5;
    QTest::newRow("over an hour") << u"4000"_s << 4000.0;
    QTest::newRow("exponent") << u"1e9"_s << 1e9;
    // An infinite duration would never be reached and nan compares false with every number, so
    // such values have to become 10 for the change to end.
    for (const QString &bad : {u"inf"_s, u"-inf"_s, u"nan"_s, u"abc"_s, u""_s}) {
        QTest::newRow(qPrintable(u"'%1'"_s.arg(bad))) << bad << 10.0;
    }
}

void TestTimedChange::damagedDuration()
{
    QFETCH(QString, stored);
    QFETCH(double, seconds);
    QCOMPARE(StoredSettings::durationSeconds(stored), seconds);
    ChangeFixture f;
    f.setDuded(u"Combo_Brek"_s, stored);
    f.window.AUTO_Wechsel->trigger();
    // Elapsed time comes in whole seconds, so a change ends at the first whole second not below
    // its duration. For 2.5 that is 3: the tick at 2000 ms runs on, the one at 3000 ms stops. The
    // cast to qint64 comes before the multiplication because 1e9 seconds in milliseconds do not
    // fit an int.
    f.tickAt(qint64(std::ceil(seconds)) * 1000 - 1000);
    QCOMPARE(f.running(), std::ceil(seconds) - 1 < seconds);
    f.tickAt(qint64(std::ceil(seconds)) * 1000);
    QVERIFY(!f.running());
}

void TestTimedChange::tickWhileTheChooserWaits()
{
    ChangeFixture f;
    f.window.AUTO_Wechsel->trigger();
    const QColor chosen(10, 20, 30);
    f.window.chooserAnswer = chosen;
    // Fires a tick in the middle of ColorIndex_Click, before the chooser has returned its colour.
    // The choice is applied last, so it must win over the white in colour, stored index and mark,
    // while the change itself goes on.
    f.window.whileChoosing = [&f] { f.tickAt(500); };

    f.window.ColorIndex_Click(6);

    QCOMPARE(f.window.timedChange().autoIndex(), 1); // the tick painted white meanwhile
    QCOMPARE(f.window.BackColor(), chosen);
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"6"_s);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(6)"_s, u"AUTO_Wechsel"_s,
                                     u"Bildpunktanzeige"_s}));
}

void TestTimedChange::realDialogStartsAndCancels_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("runs");
    QTest::newRow("Start") << u"cmd_Start"_s << true;
    QTest::newRow("Abbruch") << u"cmd_Ende"_s << false;
    QTest::newRow("close box") << QString() << false;
}

void TestTimedChange::realDialogStartsAndCancels()
{
    QFETCH(QString, button);
    QFETCH(bool, runs);
    ChangeFixture f;
    f.window.dialogAnswer = nullptr; // the real dialog
    f.setDuded(u"MSTime"_s, u"250"_s);

    QString openedWithPause;
    // Has to be queued before the trigger, because the modal dialog holds up the trigger until it
    // closes. The queued step runs inside the dialog's own event loop.
    answerNextModal<Form_AutoZeit>([&](Form_AutoZeit *dialog) {
        openedWithPause = dialog->Combo_MS->currentText();
        // If 100 were not in the list, findText would give -1 and clear the selection, and the
        // check of the stored MSTime below would fail.
        dialog->Combo_MS->setCurrentIndex(dialog->Combo_MS->findText(u"100"_s));
        if (button.isEmpty())
            dialog->close();
        else
            dialog->findChild<QPushButton *>(button)->click();
    });

    f.window.AUTO_Wechsel->trigger();

    QCOMPARE(openedWithPause, u"250"_s);
    QCOMPARE(f.duded(u"MSTime"_s), u"100"_s); // the pick is stored whatever the button
    QCOMPARE(f.running(), runs);
    QCOMPARE(f.window.AUTO_Wechsel->isChecked(), runs);
    QCOMPARE(f.duded(u"Go"_s), runs ? u"True"_s : u"False"_s);
    // The timer runs at the pause picked in the dialog, not at the 250 stored when it opened, so
    // the pace is read after the dialog has closed.
    if (runs)
        QCOMPARE(f.window.Timer_Auto->interval(), 100);
    QVERIFY(f.window.findChildren<Form_AutoZeit *>().isEmpty()); // destroyed on close
}

// The window and its dialog are widgets, so the tests need a full QApplication.
FARBWACHT_TEST_ENTRY(tst_timed_change, TestTimedChange, QApplication)
#include "tst_timed_change.moc"
