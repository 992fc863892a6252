/*
 * Drives the main window through its public controls and checks the colour, marks, labels, timers
 * and stored settings that result. Nearly all tests build a fresh WindowFixture, which brings the
 * window and the store together; many put values into the store first, call Form_Load to have them
 * replayed, then trigger an entry or a click and compare. A value put into the store after
 * Form_Load serves instead as a marker that shows whether a later action writes. A second group
 * reads the README, the man page and the packaging texts from the source tree and holds them
 * against the program's own tables. Functions ending in _data supply the rows for the test of the
 * same name.
 */
#include "autochange/pick_lists.h"
#include "testscreen/colour_table.h"
#include "testscreen/embossed_label.h"
#include "picture/stretched_picture.h"
#include "settings/stored_settings.h"
#include "settings_files.h"
#include "slow_disk.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QScreen>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file of the source tree (README.md, resources/...), or nothing when it cannot be read.
QString sourceFile(const QString &path)
{
    // The macro is joined to the "/" at compile time, so it has to be a string literal. A file
    // that cannot be opened gives an empty text; the callers check for that or for a missing
    // match, so a lost file fails the test.
    QFile file(QStringLiteral(FARBWACHT_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The man page's source text, or nothing when it cannot be read.
QString manPage()
{
    return sourceFile(u"resources/desktop/farbwacht.1"_s);
}

// The colour a word of the prose names, in English or German; nothing for another word.
// A colour added to the menu needs its words here before the prose can name it.
std::optional<ColourValue> colourNamed(const QString &word)
{
    // The values carry blue in the high byte and red in the low one, the reverse of QRgb: red is
    // 0x0000FF and blue 0xFF0000. "Weis" is listed beside "Weiß" because the menu entry is spelt
    // that way.
    static const std::pair<const char *, ColourValue> kWords[] = {
        {"white", 0xFFFFFF}, {"Weiß", 0xFFFFFF}, {"Weis", 0xFFFFFF},
        {"black", 0x000000}, {"Schwarz", 0x000000},
        {"red", 0x0000FF},   {"Rot", 0x0000FF},
        {"green", 0x00FF00}, {"Grün", 0x00FF00},
        {"blue", 0xFF0000},  {"Blau", 0xFF0000},
    };
    for (const auto &[name, value] : kWords) {
        // The comparison is exact, case included, so "Red" at the start of a sentence would not be
        // found. fromUtf8 is needed for the names with ß and ü.
        if (word == QString::fromUtf8(name))
            return value;
    }
    // Zero cannot stand for "not found", as it is the value of black; hence the optional.
    return std::nullopt;
}

} // namespace


// The tests share no members: what one leaves in its window or store cannot reach the next, so
// they can be run singly or in another order.
class TestTestWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so the warning
    // check is set up anew every time.
    void init() { failOnUnexpectedWarnings(); }
    void emptyStoreStartsWhite();
    void positionLabelFitsItsTextOnceShown_data();
    void positionLabelFitsItsTextOnceShown();
    void storedChoiceIsReplayedAtStart_data();
    void storedChoiceIsReplayedAtStart();
    void storedChoiceComesWhenTheDiskGivesIt_data();
    void storedChoiceComesWhenTheDiskGivesIt();
    void storedChooserChoiceOpensChooserAtStart_data();
    void storedChooserChoiceOpensChooserAtStart();
    void colourEntryBringsEverythingToPlainColour_data();
    void colourEntryBringsEverythingToPlainColour();
    void separatorIndexKeepsColourAndClearsVisibleMarks();
    void chooser_data();
    void chooser();
    void choiceInTheChooserWinsOverANestedChange();
    void realChooserOpensOnStoredColour();
    void chooserAtStartOpensMidScreen();
    void resolutionLabelFollowsResize_data();
    void resolutionLabelFollowsResize();
    void iconHidesOnTimerTick();
    void menuHasItsEntriesInOrder();
    void manPageNamesEveryMenuEntry();
    void manPageListsTheStoredSettings();
    void proseNamesTheFixedColours_data();
    void proseNamesTheFixedColours();
    void readmeNamesTheChangeDialogsLists();
    void clickOpensMenu_data();
    void clickOpensMenu();
    void leavingMenuRunsNothing();
    void endeClosesWindow();
    void minimisedWithItsDialogBothComeBack();
    void damagedStoreStartsWhiteAndLosesNoKey();
};

void TestTestWindow::emptyStoreStartsWhite()
{
    WindowFixture f;
    f.window.Form_Load();
    QCOMPARE(f.window.BackColor(), kWhite);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(0)"_s, u"Bildpunktanzeige"_s}));
    // The start writes its default choice: the store was empty before Form_Load and holds "0"
    // after it.
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"0"_s);
    QVERIFY(!f.window.Bild->isHidden());
    QCOMPARE(f.window.Bild->geometry(), QRect(16, 12, 32, 32));
    QVERIFY(f.window.Timer->isActive());
    QCOMPARE(f.window.Timer->interval(), 1000);
    QCOMPARE(f.window.Mausposition->text(), u"Höhe + Breit"_s);
    QCOMPARE(f.window.Mausposition->pos(), QPoint(98, 0));
    QCOMPARE(f.window.Mausposition->height(), 20);
    // White shows that entry 0 was really run. The label is created black and stays so when a
    // stored text is not recognised, as the "unknown" rows of storedChoiceIsReplayedAtStart
    // expect.
    QCOMPARE(f.window.Mausposition->backColor(), kWhite);
    QVERIFY(f.window.Höhe->isHidden());
    QVERIFY(f.window.ImageTestBild->isHidden());
    QVERIFY(!f.window.Timer_Auto->isActive());
    // The casts give all three the same type, without which the braced list in the range-for would
    // not compile.
    for (QWidget *area : {static_cast<QWidget *>(&f.window), static_cast<QWidget *>(f.window.Höhe),
                          static_cast<QWidget *>(f.window.Mausposition)})
        QCOMPARE(area->cursor().shape(), Qt::CrossCursor);
}

void TestTestWindow::positionLabelFitsItsTextOnceShown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain colour") << u"3"_s;
    QTest::newRow("test picture, which hides the window's own painting") << u"7"_s;
}

void TestTestWindow::positionLabelFitsItsTextOnceShown()
{
    // The label is measured only after the first frame, so the colour is not held back by
    // the font system; it must still end up as wide as its text.
    QFETCH(QString, stored);
    WindowFixture f;
    f.setFarbwacht(u"Status"_s, u"Index"_s, stored);
    f.window.Form_Load();
    f.window.resize(640, 480);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The width stays 0 until the label has been measured, which happens some time after the
    // window is exposed, so the check polls instead of looking once.
    QTRY_VERIFY(f.window.Mausposition->width() > 0);
    QCOMPARE(f.window.Mausposition->text(), u"Höhe + Breit"_s);

    // Its whole text shows, the etched light copy one pixel to the right included: drawn in a
    // wider label, nothing lies beyond the fitted width.
    EmbossedLabel *label = f.window.Mausposition;
    const int fitted = label->width();
    // Scans the columns from the right edge inwards and gives the first one that holds a pixel
    // unlike the background, or -1 for a label with nothing drawn. It grabs the label afresh at
    // each call, so it can be used before and after the resize.
    const auto rightmostInk = [label] {
        const QImage image = label->grab().toImage();
        const QRgb background = label->backColor().rgb();
        for (int x = image.width() - 1; x >= 0; --x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) != background)
                    return x;
            }
        }
        return -1;
    };
    // Guards the last check: an empty label would give -1, which is below any fitted width and
    // would pass there. It also fails a label more than about twice as wide as its text.
    QVERIFY(rightmostInk() >= fitted / 2);
    // At the fitted width, ink that is cut off cannot be seen. With 20 more pixels it would appear
    // at column "fitted" or beyond; for a fitted width of 90 the last column allowed is 89.
    label->resize(fitted + 20, label->height());
    const int ink = rightmostInk();
    QVERIFY2(ink < fitted, qPrintable(u"ink to %1, label %2 wide"_s.arg(ink).arg(fitted)));
}

void TestTestWindow::storedChoiceIsReplayedAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QColor>("labelColour");

    // The marks hold the colour entry alone because the test stores "False" for Bildpunktanzeige;
    // with an empty store that entry is marked too.
    const QStringList creation{u"ColorIndex(0)"_s};
    QTest::newRow("0") << u"0"_s << kWhite << creation << kWhite;
    QTest::newRow("1") << u"1"_s << kBlack << QStringList{u"ColorIndex(1)"_s} << kBlack;
    // Entry 2 paints nothing, so the white from creation stays, yet the entry is run: the mark
    // moves to it and the label turns white.
    QTest::newRow("2, the separator")
        << u"2"_s << kWhite << QStringList{u"ColorIndex(2)"_s} << kWhite;
    QTest::newRow("3") << u"3"_s << kRed << QStringList{u"ColorIndex(3)"_s} << kRed;
    QTest::newRow("4") << u"4"_s << kBlue << QStringList{u"ColorIndex(4)"_s} << kBlue;
    QTest::newRow("5") << u"5"_s << kGreen << QStringList{u"ColorIndex(5)"_s} << kGreen;
    // Texts the program never writes leave the creation state, black label included.
    for (const QString &unknown : {u"7 "_s, u"-1"_s, u"3.0"_s, QString(), u"8"_s, u"03"_s,
                                   u" 1"_s, u"Weis"_s, u"+3"_s, u"99999999999999999999"_s}) {
        // Many of these come close to a valid choice. A lenient number parser would take "03",
        // "+3" or " 1" for an entry, and the twenty-digit number does not fit an int. In each case
        // the window must look untouched and the stored text must stay as it was.
        QTest::newRow(qPrintable(u"unknown '%1'"_s.arg(unknown)))
            << unknown << kWhite << creation << kBlack;
    }
}

void TestTestWindow::storedChoiceIsReplayedAtStart()
{
    QFETCH(QString, stored);
    QFETCH(QColor, colour);
    QFETCH(QStringList, marks);
    QFETCH(QColor, labelColour);
    WindowFixture f;
    f.setFarbwacht(u"Status"_s, u"Index"_s, stored);
    // Keeps the position display's mark out of marks(), so the rows can list the colour entry by
    // itself.
    f.setFarbwacht(u"Status"_s, u"Bildpunktanzeige"_s, u"False"_s);

    f.window.Form_Load();

    QCOMPARE(f.window.BackColor(), colour);
    QCOMPARE(f.marks(), marks);
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), stored); // replayed or left alone
    QCOMPARE(f.window.Mausposition->backColor(), labelColour);
    // No row stores "6", the chooser's index, so no start here may open the chooser.
    QVERIFY(f.window.chooserOpenedWith.isEmpty());
}

void TestTestWindow::storedChoiceComesWhenTheDiskGivesIt_data()
{
    QTest::addColumn<bool>("userChoosesMeanwhile");
    QTest::addColumn<int>("displaySwitches"); // the position display switched meanwhile
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("positionShown");
    QTest::addColumn<QByteArray>("after");
    // The expected bytes equal the file as it was first written: showing the defaults in the
    // meantime must not have saved them.
    QTest::newRow("nothing chosen meanwhile: the stored choice comes")
        << false << 0 << kRed << false << "[Status]\nIndex=3\nBildpunktanzeige=False\n"_ba;
    // The keys are merged one by one: Index comes from the user's choice of entry 4,
    // Bildpunktanzeige from the file.
    QTest::newRow("a choice made meanwhile stays, the other key comes")
        << true << 0 << kBlue << false << "[Status]\nIndex=4\nBildpunktanzeige=False\n"_ba;
    // Off and on again: the user's "on" stays, though the file says off.
    QTest::newRow("the display switched meanwhile stays, the colour comes")
        << false << 2 << kRed << true << "[Status]\nIndex=3\nBildpunktanzeige=True\n"_ba;
}

void TestTestWindow::storedChoiceComesWhenTheDiskGivesIt()
{
    // A disk that wakes after the start gave up waiting: the window shows the defaults, never
    // writes them over the stored values, and shows the stored choice once it is read.
    QFETCH(bool, userChoosesMeanwhile);
    QFETCH(int, displaySwitches);
    QFETCH(QColor, colour);
    QFETCH(bool, positionShown);
    QFETCH(QByteArray, after);
    SettingsStore::Waits waits;
    // The first read is given 50 ms, short enough for load() to give up while the slowed disk
    // still holds back the file.
    waits.firstRead = std::chrono::milliseconds(50);
    WindowFixture f(waits);
    const QString path = f.dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "[Status]\nIndex=3\nBildpunktanzeige=False\n");
    SlowDisk disk;
    disk.set(1000, true, 0);
    // Set up before load(), so that the signal has a listener from the start.
    QSignalSpy late(&f.store, &SettingsStore::readLate);

    // load() has to report failure here. If it got the file in time, Form_Load would replay the
    // stored values at once and the late path would not be tested.
    QVERIFY(!f.store.load(StoredSettings::applications()));
    f.window.Form_Load();
    QCOMPARE(f.window.BackColor(), kWhite);
    // The display is on by default although the file says False, a second sign that nothing has
    // been read yet.
    QVERIFY(f.window.Bildpunktanzeige->isChecked());
    if (userChoosesMeanwhile)
        f.window.ColorIndex[4]->trigger();
    for (int i = 0; i < displaySwitches; ++i)
        f.window.Bildpunktanzeige->trigger();

    // wait() counts a signal that arrives while it runs, not one from before, so the read must
    // still be pending when the choices above are done.
    QVERIFY(late.wait(5000));
    QCOMPARE(f.window.BackColor(), colour);
    QCOMPARE(f.window.Bildpunktanzeige->isChecked(), positionShown);
    // The file is read directly and not through the store, so any pending write must have reached
    // it first.
    QVERIFY(f.store.flush(std::chrono::seconds(5)));
    // The whole file is compared, so a lost key, an added one or a changed order fails as well as
    // a wrong value.
    QCOMPARE(readFile(path), after);
}

void TestTestWindow::storedChooserChoiceOpensChooserAtStart_data()
{
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("Cancel keeps the creation state") << QColor() << kWhite
                                                     << QStringList{u"ColorIndex(0)"_s};
    QTest::newRow("OK paints the choice") << kYellow << kYellow
                                          << QStringList{u"ColorIndex(6)"_s};
}

void TestTestWindow::storedChooserChoiceOpensChooserAtStart()
{
    QFETCH(QColor, answer);
    QFETCH(QColor, colour);
    QFETCH(QStringList, marks);
    WindowFixture f;
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"6"_s);
    f.setFarbwacht(u"Color"_s, u"Color"_s, u"255"_s);
    f.setFarbwacht(u"Status"_s, u"Bildpunktanzeige"_s, u"False"_s);
    // An answer left unset means Cancel, which is what the invalid colour in the row stands for.
    if (answer.isValid())
        f.window.chooserAnswer = answer;

    f.window.Form_Load();

    // The stored 255 is 0x0000FF, red in the low byte. Comparing the whole list also shows that
    // the chooser opened exactly once.
    QCOMPARE(f.window.chooserOpenedWith, QList<QColor>{kRed});
    QCOMPARE(f.window.BackColor(), colour);
    QCOMPARE(f.marks(), marks);
    // The index stays "6" after Cancel too, although the window then shows entry 0's colour and
    // mark. The next start will therefore open the chooser again.
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"6"_s);
}

void TestTestWindow::colourEntryBringsEverythingToPlainColour_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Farbe Weis") << 0 << kWhite;
    QTest::newRow("Farbe Schwarz") << 1 << kBlack;
    QTest::newRow("Grundfarbe Rot") << 3 << kRed;
    QTest::newRow("Grundfarbe Blau") << 4 << kBlue;
    QTest::newRow("Grundfarbe Grün") << 5 << kGreen;
}

void TestTestWindow::colourEntryBringsEverythingToPlainColour()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);
    WindowFixture f;
    f.window.Form_Load();
    // Starts from the test picture, so that hiding the picture and the resolution label is a
    // change the entry has to make and not the state after Form_Load.
    f.window.Testbild_Click();

    // Chosen twice through the menu: the second choice of a checked entry repeats everything.
    for (int round = 0; round < 2; ++round) {
        // Both lines undo what the first round left behind: the marker shows whether the index is
        // written again, and the timer tick hides the icon so that its return can be seen.
        f.setFarbwacht(u"Status"_s, u"Index"_s, u"stale"_s);
        f.window.Timer_Timer();
        f.window.ColorIndex[std::size_t(index)]->trigger();

        QCOMPARE(f.window.BackColor(), colour);
        QCOMPARE(f.marks(), (QStringList{u"ColorIndex(%1)"_s.arg(index), u"Bildpunktanzeige"_s}));
        QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), QString::number(index));
        QVERIFY(f.window.ImageTestBild->isHidden());
        QVERIFY(f.window.Höhe->isHidden());
        QVERIFY(!f.window.Bild->isHidden());
        QVERIFY(f.window.Timer->isActive());
        QCOMPARE(f.window.Mausposition->backColor(), colour);
    }
}

void TestTestWindow::separatorIndexKeepsColourAndClearsVisibleMarks()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.ColorIndex_Click(3);
    // setChecked() marks the entry without emitting triggered(), so the picture itself does not
    // come up. It gives the separator index a visible mark to clear.
    f.window.Testbild->setChecked(true);

    f.window.ColorIndex_Click(2);

    QCOMPARE(f.window.BackColor(), kRed);
    // The separator keeps its mark, but a separator shows none.
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(2)"_s, u"Bildpunktanzeige"_s}));
    QVERIFY(f.window.ColorIndex[2]->isSeparator());
    // The index is stored even though no colour was painted. A start with this value shows white
    // and not red, as the row "2, the separator" expects, because nothing has been painted before
    // it.
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"2"_s);
}

void TestTestWindow::chooser_data()
{
    QTest::addColumn<QString>("stored"); // a null string: nothing stored
    QTest::addColumn<QColor>("answer");  // invalid: Cancel
    QTest::addColumn<QColor>("openedWith");

    QTest::newRow("OK, nothing stored: opens on the background") << QString() << kYellow << kRed;
    // 16711680 is 0xFF0000, which is blue in this byte order. A reader that mixed up the two ends
    // would open on red, which is also the background here.
    QTest::newRow("OK, opens on the stored colour") << u"16711680"_s << kYellow << kBlue;
    QTest::newRow("OK on black") << u"65280"_s << kBlack << kGreen;
    // 16777215 is 0xFFFFFF, the upper end of the range. Its neighbour 16777216 stands among the
    // damaged values below.
    QTest::newRow("white, the largest colour value") << u"16777215"_s << kYellow << kWhite;
    QTest::newRow("Cancel") << QString() << QColor() << kRed;
    QTest::newRow("Cancel with a stored colour") << u"255"_s << QColor() << kRed;
    // Damaged colours count as absent, and OK repairs them.
    for (const QString &damaged : {u"abc"_s, u"-1"_s, u"16777216"_s, u" 255"_s, u"255.0"_s,
                                   u""_s, u"0x0000FF"_s, u"99999999999999999999"_s}) {
        // A damaged value falls back to the window's background, red after entry 3, as if nothing
        // were stored.
        QTest::newRow(qPrintable(u"damaged '%1', OK"_s.arg(damaged)))
            << damaged << kYellow << kRed;
        QTest::newRow(qPrintable(u"damaged '%1', Cancel"_s.arg(damaged)))
            << damaged << QColor() << kRed;
    }
}

void TestTestWindow::chooser()
{
    QFETCH(QString, stored);
    QFETCH(QColor, answer);
    QFETCH(QColor, openedWith);
    WindowFixture f;
    f.window.Form_Load();
    // Gives the window a background unlike its default white, so that opening on the background
    // can be told from opening on a fixed white.
    f.window.ColorIndex_Click(3);
    if (!stored.isNull())
        f.setFarbwacht(u"Color"_s, u"Color"_s, stored);
    if (answer.isValid())
        f.window.chooserAnswer = answer;

    f.window.ColorIndex[6]->trigger();

    QCOMPARE(f.window.chooserOpenedWith, QList<QColor>{openedWith});
    if (answer.isValid()) {
        QCOMPARE(f.window.BackColor(), answer);
        // Spells out the stored form independently of the program: yellow is red 255 and green
        // 255, so 0 << 16 | 255 << 8 | 255 gives "65535".
        QCOMPARE(f.farbwacht(u"Color"_s, u"Color"_s),
                 QString::number(answer.blue() << 16 | answer.green() << 8 | answer.red()));
        QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"6"_s);
        QCOMPARE(f.marks(), (QStringList{u"ColorIndex(6)"_s, u"Bildpunktanzeige"_s}));
        QCOMPARE(f.window.Mausposition->backColor(), answer);
    } else {
        QCOMPARE(f.window.BackColor(), kRed);
        // Cancel leaves the stored text as it was, damaged or not; the "<absent>" text shows that
        // no key was created either.
        QCOMPARE(f.farbwacht(u"Color"_s, u"Color"_s), stored.isNull() ? u"<absent>"_s : stored);
        QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"3"_s);
        QCOMPARE(f.marks(), (QStringList{u"ColorIndex(3)"_s, u"Bildpunktanzeige"_s}));
    }
}

void TestTestWindow::choiceInTheChooserWinsOverANestedChange()
{
    WindowFixture f;
    f.window.Form_Load();
    const QColor chosen(0x12, 0x34, 0x56);
    f.window.chooserAnswer = chosen;
    // Entry 1 runs while the chooser is still open, so the background, the mark and the stored
    // index have already moved to black when the answer is applied. The answer then has to set all
    // of them again, not just the colour.
    f.window.whileChoosing = [&f] { f.window.ColorIndex_Click(1); };

    f.window.ColorIndex_Click(6);

    QCOMPARE(f.window.BackColor(), chosen);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(6)"_s, u"Bildpunktanzeige"_s}));
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"6"_s);
    QCOMPARE(f.window.Mausposition->backColor(), chosen);
}

void TestTestWindow::realChooserOpensOnStoredColour()
{
    WindowFixture f;
    f.window.realChooser = true;
    f.window.Form_Load();
    f.setFarbwacht(u"Color"_s, u"Color"_s, u"65535"_s);

    // OK on green, then Cancel: the second time it opens on the colour taken the first time.
    QList<QColor> openedWith;
    // Has to be called before the click it belongs to, because the click does not return until the
    // dialog is closed. An empty pick means Cancel.
    const auto answer = [&openedWith](std::optional<QColor> pick) {
        // The inner function runs after answer() has returned, so it keeps its own copy of pick.
        // openedWith is held by reference and lives until the end of the test.
        answerNextModal<QColorDialog>([&openedWith, pick](QColorDialog *dialog) {
            openedWith << dialog->currentColor();
            if (pick) {
                // The colour must be set before accept(), which closes the dialog with whatever is
                // current.
                dialog->setCurrentColor(*pick);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    };

    answer(kGreen);
    f.window.ColorIndex_Click(6);
    answer(std::nullopt);
    f.window.ColorIndex_Click(6);

    // Yellow is the stored 65535, or 0x00FFFF. Green shows that OK saved its colour in time for
    // the second opening.
    QCOMPARE(openedWith, (QList<QColor>{kYellow, kGreen}));
    QVERIFY(control<QColorDialog>(&f.window, "CommonDialog")->testOption(QColorDialog::DontUseNativeDialog));
    // Still green after the second round, so Cancel took nothing back.
    QCOMPARE(f.window.BackColor(), kGreen);
    QCOMPARE(f.farbwacht(u"Color"_s, u"Color"_s), u"65280"_s);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(6)"_s, u"Bildpunktanzeige"_s}));
}

void TestTestWindow::chooserAtStartOpensMidScreen()
{
    // Stored "andere Farbe": the chooser opens at start, before the window shows, in the
    // middle of the screen the window will cover rather than in a corner of it.
    WindowFixture f;
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"6"_s);
    f.window.realChooser = true;
    // A default QRect is invalid, so the check after Form_Load fails if no dialog was opened at
    // all.
    QRect opened;
    // Prepared before Form_Load, which itself waits for the dialog to close. The geometry is taken
    // before reject(), while the dialog is still on the screen.
    answerNextModal<QColorDialog>([&opened](QColorDialog *dialog) {
        opened = dialog->geometry();
        dialog->reject();
    });
    f.window.Form_Load();
    QVERIFY(opened.isValid());
    // The distance checked from here is the sum of both offsets: 4 pixels to the right and 6 down
    // make 10 and still pass.
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Within a window frame's few pixels of the middle.
    QVERIFY2((opened.center() - middle).manhattanLength() <= 10,
             qPrintable(u"the chooser lies at %1,%2, %3 x %4"_s.arg(opened.x())
                            .arg(opened.y()).arg(opened.width()).arg(opened.height())));
}

void TestTestWindow::resolutionLabelFollowsResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("left");
    QTest::newRow("1280 x 1024") << QSize(1280, 1024)
                                 << u"Bildschirm Auflösung 1280 Duded x 1024 Duded"_s << 480;
    QTest::newRow("1024 x 768") << QSize(1024, 768)
                                << u"Bildschirm Auflösung 1024 Duded x 768 Duded"_s << 352;
    // The label is 320 wide and centred, rounding down: (1025 - 320) / 2 is 352.5, which gives
    // 352, the same as for a width of 1024.
    QTest::newRow("odd width") << QSize(1025, 700)
                               << u"Bildschirm Auflösung 1025 Duded x 700 Duded"_s << 352;
}

void TestTestWindow::resolutionLabelFollowsResize()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, left);
    WindowFixture f;
    f.window.Form_Load();
    f.window.setGeometry(QRect(QPoint(0, 0), size));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // Polls, since the window system may deliver the final size after the window is exposed. The
    // two checks after it rely on that resize having been handled.
    QTRY_COMPARE(f.window.Höhe->text(), text);
    QCOMPARE(f.window.Höhe->geometry(), QRect(left, 0, 320, 20));
    QCOMPARE(f.window.ImageTestBild->geometry(), QRect(QPoint(0, 0), size));
}

void TestTestWindow::iconHidesOnTimerTick()
{
    WindowFixture f;
    f.window.Form_Load();
    QVERIFY(!f.window.Bild->isHidden());
    QVERIFY(f.window.Timer->isActive());
    // A second choice within the second shows the icon a full second again.
    // The choice's own time (a store write, slow on a busy machine) is taken
    // off the bound, and a coarse timer may move its end by 5 %: a timer
    // that kept running stays below 800 ms less that time.
    QTRY_VERIFY(f.window.Timer->remainingTime() < 800);
    // Started right before the choice, so the time it measures includes the store write.
    QElapsedTimer choosing;
    choosing.start();
    f.window.ColorIndex_Click(3);
    // If the choice takes 30 ms, the bound is 870. A restarted timer has about 950 ms or more less
    // those 30, so at least 920; one that kept running has less than 770.
    const qint64 bound = 900 - choosing.elapsed();
    QVERIFY2(f.window.Timer->remainingTime() > bound,
             qPrintable(u"%1 ms left, at least %2 expected"_s
                                .arg(f.window.Timer->remainingTime())
                                .arg(bound)));

    // Emits the timer's signal directly, so the test need not wait out the second.
    QVERIFY(QMetaObject::invokeMethod(f.window.Timer, "timeout"));

    QVERIFY(f.window.Bild->isHidden());
    QVERIFY(!f.window.Timer->isActive());
    f.window.ColorIndex_Click(1);
    QVERIFY(!f.window.Bild->isHidden());
    QVERIFY(f.window.Timer->isActive());
}

void TestTestWindow::manPageNamesEveryMenuEntry()
{
    const QString text = manPage();
    QVERIFY(!text.isEmpty());
    WindowFixture f;
    for (const QAction *entry : f.window.Menu->actions()) {
        // The caption must stand complete, either in quotes or alone on a .B line. A bare search
        // would find a short one such as "Ende" inside another word.
        if (!entry->isSeparator())
            QVERIFY2(text.contains(u'"' + entry->text() + u'"')
                         || text.contains(u".B "_s + entry->text() + u'\n'),
                     qPrintable(entry->text()));
    }
}

void TestTestWindow::proseNamesTheFixedColours_data()
{
    // Each list of colours in the documents, as a pattern whose first group is the list; the
    // timed change's lists name them in the order they come on the screen.
    QTest::addColumn<QString>("file");
    // The blanks in these patterns match a single blank and no line break, so the fixed words
    // around a list must stay on one line of the document; the list itself may be wrapped where
    // its group allows it.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("inCycleOrder");
    QTest::newRow("README, the change") << u"README.md"_s
                                        << u"\"Start\" then cycles through ([^;]+);"_s << true;
    QTest::newRow("man page, description") << u"resources/desktop/farbwacht.1"_s
                                           << u"einfarbigen Testfläche \\(([^)]+) oder eine"_s
                                           << false;
    QTest::newRow("man page, the change") << u"resources/desktop/farbwacht.1"_s
                                          << u"nach Start wechseln ([^\\n]+)\\n"_s << true;
    QTest::newRow("AppStream metainfo")
        << u"resources/desktop/org.example.farbwacht.metainfo.xml"_s
        << u"one uniform colour, ([^.]+) or any colour"_s << false;
    QTest::newRow("Debian description") << u"cmake/desktop.cmake"_s
                                        << u"one uniform colour \\(([^)]+) or any colour"_s
                                        << false;
}

void TestTestWindow::proseNamesTheFixedColours()
{
    QFETCH(QString, file);
    QFETCH(QString, pattern);
    QFETCH(bool, inCycleOrder);
    const QString text = sourceFile(file);
    QVERIFY2(!text.isEmpty(), qPrintable(file));
    const QRegularExpressionMatch list = QRegularExpression(pattern).match(text);
    // Rewording the sentence around a list fails here with the file's name, instead of leaving an
    // empty list to compare.
    QVERIFY2(list.hasMatch(), qPrintable(u"no list of colours in "_s + file));

    QList<ColourValue> named;
    // Commas, blanks and line breaks all separate words, and empty parts are dropped: "white,
    // black and red" gives four words, of which the loop skips "and".
    const QStringList words = list.captured(1).split(QRegularExpression(u"[\\s,]+"_s),
                                                     Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word == "and"_L1 || word == "und"_L1 || word == "oder"_L1 || word == "or"_L1)
            continue;
        const std::optional<ColourValue> colour = colourNamed(word);
        // Stops at an unknown word before the empty optional is read on the next line.
        QVERIFY2(colour, qPrintable(u"not a colour: "_s + word));
        named << *colour;
    }
    QList<ColourValue> fixed; // in menu order, which the timed change follows
    for (const ColourEntry &entry : kColourEntries) {
        if (entry.paint == ColourEntry::Paint::Fixed)
            fixed << entry.colour;
    }
    // Sorting both sides drops the order but keeps the count, so a colour that is missing or named
    // twice still fails.
    if (!inCycleOrder) {
        std::sort(named.begin(), named.end());
        std::sort(fixed.begin(), fixed.end());
    }
    QCOMPARE(named, fixed);
}

void TestTestWindow::readmeNamesTheChangeDialogsLists()
{
    // The four groups are the shortest and longest pause in ms, then the shortest and longest
    // duration in s; the comparison at the end relies on this order.
    const QRegularExpressionMatch ranges =
        QRegularExpression(u"a dialog for the pace \\((\\d+) to (\\d+) ms\\) and duration "
                           "\\((\\d+) to (\\d+) s\\)"_s)
            .match(sourceFile(u"README.md"_s));
    QVERIFY2(ranges.hasMatch(), "the README names no range for the change dialog's lists");
    const QList<int> named{ranges.captured(1).toInt(), ranges.captured(2).toInt(),
                           ranges.captured(3).toInt(), ranges.captured(4).toInt()};
    QCOMPARE(named, (QList<int>{kPauses.first, kPauses.last, kDurations.first, kDurations.last}));
}

void TestTestWindow::manPageListsTheStoredSettings()
{
    // Every stored setting with its default, and no key that the program does not keep.
    const QStringList lines = manPage().split(u'\n');
    // An unreadable page is an empty text, and splitting that still gives one empty line, hence
    // "more than one" rather than "not empty".
    QVERIFY(lines.size() > 1);
    // Matches a line such as ".B [Status] Index" and yields "Status" and "Index", which are joined
    // to "Status/Index" for the search.
    const QRegularExpression keyLine(u"^\\.B \\[(\\S+)\\] (\\S+)$"_s);
    QStringList documented;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = keyLine.match(lines[i]);
        if (!match.hasMatch())
            continue;
        const QString address = match.captured(1) + u'/' + match.captured(2);
        documented << address;
        const auto setting = std::find_if(
            StoredSettings::kAll.cbegin(), StoredSettings::kAll.cend(), [&](const auto &each) {
                return QString::fromUtf8(each.section) + u'/' + QString::fromUtf8(each.key)
                    == address;
            });
        // Must come before setting is used: on failure it leaves the test, so the end iterator is
        // not dereferenced below.
        QVERIFY2(setting != StoredSettings::kAll.cend(), qPrintable(address));
        // The application and the default must stand within the two lines after the key. They are
        // joined with a blank so that a phrase wrapped between them is still found; mid() simply
        // gives fewer lines at the end of the page.
        const QString text = lines.mid(i + 1, 2).join(u' ');
        QVERIFY2(text.contains(QString::fromUtf8(setting->application)), qPrintable(address));
        // A setting without a default needs no "(Voreinstellung ...)" on the page.
        if (setting->fallback) {
            QVERIFY2(text.contains(u"(Voreinstellung "_s + StoredSettings::fallback(*setting)
                                   + u')'),
                     qPrintable(address));
        }
    }
    // The loop shows that each documented key exists; with each key listed once, equal counts show
    // that none is left out.
    QCOMPARE(documented.size(), qsizetype(StoredSettings::kAll.size()));
}

void TestTestWindow::menuHasItsEntriesInOrder()
{
    // Form_Load is not called, so the table describes the menu as created: entry 0 is marked and
    // Bildpunktanzeige is not, though it is after a start with an empty store.
    WindowFixture f;
    struct Expected { const char *name; const char *caption; bool checked; };
    // The caption "-" means a separator, which must have an empty text of its own.
    const std::array<Expected, 17> expected{{
        {"ColorIndex", "Farbe Weis", true}, {"ColorIndex", "Farbe Schwarz", false},
        {"ColorIndex", "-", false}, {"ColorIndex", "Grundfarbe Rot", false},
        {"ColorIndex", "Grundfarbe Blau", false}, {"ColorIndex", "Grundfarbe Grün", false},
        {"ColorIndex", "andere Farbe", false}, {"strich2_", "-", false},
        {"AUTO_Wechsel", "Auto wechsel", false}, {"strich2", "-", false},
        {"Testbild", "Testbild", false}, {"strich3", "-", false},
        {"Bildpunktanzeige", "Bildpunktanzeige", false}, {"strich4", "-", false},
        {"Ende", "Ende", false}, {"strich1", "-", false}, {"CopyrightInfo", "Copyright", false},
    }};
    const QList<QAction *> entries = f.window.Menu->actions();
    // Checked before the loop, which indexes the entries by the table's length.
    QCOMPARE(entries.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QAction *entry = entries[qsizetype(i)];
        const QString caption = QString::fromUtf8(expected[i].caption);
        QCOMPARE(entry->objectName(), QString::fromUtf8(expected[i].name));
        QCOMPARE(entry->isSeparator(), caption == "-"_L1);
        QCOMPARE(entry->text(), entry->isSeparator() ? QString() : caption);
        QCOMPARE(entry->isChecked(), expected[i].checked);
    }
    // An index into ColorIndex is also the position in the menu, so nothing may be inserted before
    // or between these entries.
    for (std::size_t i = 0; i < f.window.ColorIndex.size(); ++i)
        QCOMPARE(f.window.ColorIndex[i], entries[qsizetype(i)]);
}

void TestTestWindow::clickOpensMenu_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << Qt::LeftButton << QPoint(500, 300) << true;
    QTest::newRow("right") << Qt::RightButton << QPoint(500, 300) << true;
    QTest::newRow("middle") << Qt::MiddleButton << QPoint(500, 300) << false;
    // The position label begins at x = 98 and is 20 high, so (100, 5) lies just inside it.
    QTest::newRow("on the position label") << Qt::LeftButton << QPoint(100, 5) << true;
    // The icon covers 32 x 32 pixels from (16, 12), so this point lies on it. A click there must
    // not open the menu although the icon lies on the window.
    QTest::newRow("on the icon") << Qt::LeftButton << QPoint(20, 20) << false;
    QTest::newRow("on the test picture") << Qt::LeftButton << QPoint(700, 500) << true;
    // At a width of 800 the resolution label begins at (800 - 320) / 2 = 240 and ends at 559, so x
    // = 400 is on it.
    QTest::newRow("on the resolution label") << Qt::RightButton << QPoint(400, 5) << true;
}

void TestTestWindow::clickOpensMenu()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, at);
    QFETCH(bool, opens);
    WindowFixture f;
    f.window.Form_Load();
    // Brings up the picture and the resolution label, which the last two rows need under the
    // pointer.
    f.window.Testbild_Click();
    f.window.setGeometry(0, 0, 800, 600);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // Through the native window, so the event reaches the child under the pointer.
    QTest::mouseClick(f.window.windowHandle(), button, {}, at);

    QCOMPARE(f.window.Menu->isVisible(), opens);
    // Closes the popup before the window goes away, so that it cannot take the input of the next
    // row. For the rows where no menu opened this changes nothing.
    f.window.Menu->hide();
}

void TestTestWindow::leavingMenuRunsNothing()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.ColorIndex_Click(4);
    f.window.setGeometry(0, 0, 800, 600);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Replaces the "4" that the choice has just stored, so that even writing the same index again
    // would show.
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"untouched"_s);

    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(300, 300));
    QTRY_VERIFY(f.window.Menu->isVisible());
    QTest::keyClick(f.window.Menu, Qt::Key_Escape);

    QTRY_VERIFY(!f.window.Menu->isVisible());
    QCOMPARE(f.window.BackColor(), kBlue);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(4)"_s, u"Bildpunktanzeige"_s}));
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"untouched"_s);
}

void TestTestWindow::endeClosesWindow()
{
    WindowFixture f;
    f.window.Form_Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Closing must not save the current choice once more; the marker would be overwritten if it
    // did.
    f.setFarbwacht(u"Status"_s, u"Index"_s, u"untouched"_s);

    f.window.Ende->trigger();

    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.farbwacht(u"Status"_s, u"Index"_s), u"untouched"_s);
}

void TestTestWindow::damagedStoreStartsWhiteAndLosesNoKey()
{
    WindowFixture f;
    // Written past the store and before Form_Load, so the window's first reading meets the damage.
    QFile file(f.store.fileName(u"Farbwacht"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The _ba literal knows its own length. As a plain C string the text would end at its first
    // byte, which is zero, and nothing would be written.
    file.write("\x00\xff\xfe garbage\n[Status\nIndex=9x\n=\n[Color]\nColor=123\n"
               "Bildpunktanzeige=maybe\n[Status]\nBildpunktanzeige=yes\n"_ba);
    file.close();
    f.store.SaveSetting(u"Duded"_s, u"Setup"_s, u"MSTime"_s, u"250"_s);

    f.window.Form_Load();
    QCOMPARE(f.window.BackColor(), kWhite);
    QCOMPARE(f.marks(), (QStringList{u"ColorIndex(0)"_s, u"Bildpunktanzeige"_s}));
    // Makes the store write into the damaged file, which is the moment when keys could get lost.
    f.window.ColorIndex_Click(3);

    // A second store on the same directory reads what is on the disk, not what the first one still
    // holds in memory.
    SettingsStore reread(f.dir.path());
    QCOMPARE(reread.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, {}), u"3"_s);
    // This key stood between the damaged lines and was not touched by the choice, so it must have
    // been carried over.
    QCOMPARE(reread.GetSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, {}), u"123"_s);
    QCOMPARE(reread.GetSetting(u"Duded"_s, u"Setup"_s, u"MSTime"_s, {}), u"250"_s);
}

void TestTestWindow::minimisedWithItsDialogBothComeBack()
{
    // Window managers take a modal dialog's parent down with it: the user hid the dialog,
    // and both come back at once, as neither has a task-bar entry to come back from.
    WindowFixture f;
    f.window.Form_Load();
    f.window.showFullScreen();
    QDialog dialog(&f.window);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // The dialog has to be the active modal one before it is minimised, or the window would not be
    // seen as held by it.
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    dialog.setWindowState(Qt::WindowMinimized);
    // Adds the flag to the present state. Setting WindowMinimized alone would drop full screen,
    // and the last check could not tell whether the window came back as it was.
    f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(!f.window.isMinimized());
    QTRY_VERIFY(!dialog.isMinimized());
    QVERIFY(f.window.isFullScreen());
}

// The include after it holds the moc code for the Q_OBJECT class above. As the class is defined in
// a .cpp file, that code must be included here, after the definition.
FARBWACHT_TEST_ENTRY(tst_test_window, TestTestWindow, QApplication)
#include "tst_test_window.moc"
