/*
 * Drives the dialog for the timed colour change over a real settings store in a temporary folder,
 * and judges it by its controls and by what the store then holds. Most tests put values into the
 * store, call Form_Load, act through the lists, buttons or keys, and read the values back. Values
 * must be stored before Form_Load, as that is where the dialog pre-selects from them. The last
 * test uses its own store with short waits and a slowed disk, to cover a pre-selection made before
 * the file could be read.
 */
#include "autochange/auto_change_dialog.h"
#include "autochange/pick_lists.h"
#include "settings/settings_store.h"
#include "settings_files.h"
#include "slow_disk.h"
#include "store_fixture.h"
#include "strict_warnings.h"
#include "testscreen/colour_table.h"
#include "test_program.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The store sits in the base class, so it is built before the dialog that refers to it and
// destroyed after it.
struct DialogFixture : StoreFixture
{
    Form_AutoZeit dialog{store};

    // Loads the lists before the window appears, in the order the dialog needs for its
    // pre-selection. False means the window did not become active in time; keyboard focus cannot
    // be tested then, so callers check the result.
    bool showAndActivate()
    {
        dialog.Form_Load();
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }
};

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// The texts a list should hold, with the last value included: first 10, last 60 and step 1 would
// give 51 texts.
QStringList numbers(const PickList &list)
{
    QStringList texts;
    for (int value = list.first; value <= list.last; value += list.step)
        texts << QString::number(value);
    return texts;
}

} // namespace

class TestAutoChangeDialog : public QObject
{
    Q_OBJECT

private slots:
    // Store failures count as unexpected here, so the store must stay silent even in the test with
    // the slow disk.
    void init() { failOnUnexpectedWarnings(); }
    void listsHoldExactlyTheirEntries();
    void storedValuesArePreselectedAndStored_data();
    void storedValuesArePreselectedAndStored();
    void pickIsStoredAtOnceEvenBeforeAbbruch_data();
    void pickIsStoredAtOnceEvenBeforeAbbruch();
    void buttonsAndCloseBox_data();
    void buttonsAndCloseBox();
    void keys_data();
    void keys();
    void focusStartsOnPauseListAndFollowsTheOrder();
    void openListShowsTenEntriesAroundTheCurrent_data();
    void openListShowsTenEntriesAroundTheCurrent();
    void windowAndControlsKeepTheirLayout_data();
    void windowAndControlsKeepTheirLayout();
    void preselectionNeverWritesOverAFileNotYetRead();
    void labelNamesTheColoursOfTheChange();
};

void TestAutoChangeDialog::listsHoldExactlyTheirEntries()
{
    DialogFixture f;
    f.dialog.Form_Load();
    QCOMPARE(entries(f.dialog.Combo_MS), numbers(kPauses));
    QCOMPARE(entries(f.dialog.Combo_Brek), numbers(kDurations));
    // The dialog's own word: 100 pauses from 10 to 1000 ms, 51 durations from 10 to 60 s.
    QCOMPARE(f.dialog.Combo_MS->count(), 100);
    // Entry 99 is 10 + 99 * 10 = 1000, and entry 50 of the durations is 10 + 50 = 60, so both
    // lists include their upper end.
    QCOMPARE(f.dialog.Combo_MS->itemText(99), u"1000"_s);
    QCOMPARE(f.dialog.Combo_Brek->count(), 51);
    QCOMPARE(f.dialog.Combo_Brek->itemText(50), u"60"_s);
    QVERIFY(!f.dialog.Combo_MS->isEditable());
    QVERIFY(!f.dialog.Combo_Brek->isEditable());
}

void TestAutoChangeDialog::storedValuesArePreselectedAndStored_data()
{
    QTest::addColumn<QString>("storedPause");    // null: nothing stored
    QTest::addColumn<QString>("storedDuration"); // null: nothing stored
    QTest::addColumn<QString>("pause");          // selected text; empty: no selection
    QTest::addColumn<QString>("duration");

    QTest::newRow("empty store") << QString() << QString() << u"500"_s << u"10"_s;
    QTest::newRow("last picks") << u"250"_s << u"30"_s << u"250"_s << u"30"_s;
    QTest::newRow("ends of the lists") << u"1000"_s << u"60"_s << u"1000"_s << u"60"_s;
    // 255 falls between the entries 250 and 260, and 61 is one past the last duration. Neither is
    // rounded or clamped to a neighbour.
    QTest::newRow("no such entry") << u"255"_s << u"61"_s << QString() << QString();
    // Read as numbers, these and the next row's values would match entries. The lists are matched
    // by exact text, so nothing is selected.
    QTest::newRow("padded or signed") << u" 500"_s << u"+10"_s << QString() << QString();
    QTest::newRow("leading zero, fraction") << u"0500"_s << u"10.0"_s << QString() << QString();
    QTest::newRow("empty texts") << u""_s << u""_s << QString() << QString();
}

void TestAutoChangeDialog::storedValuesArePreselectedAndStored()
{
    QFETCH(QString, storedPause);
    QFETCH(QString, storedDuration);
    QFETCH(QString, pause);
    QFETCH(QString, duration);
    DialogFixture f;
    if (!storedPause.isNull())
        f.setDuded(u"MSTime"_s, storedPause);
    if (!storedDuration.isNull())
        f.setDuded(u"Combo_Brek"_s, storedDuration);

    f.dialog.Form_Load();

    QCOMPARE(f.dialog.Combo_MS->currentText(), pause);
    QCOMPARE(f.dialog.Combo_Brek->currentText(), duration);
    // An unmatched value must leave the list at index -1, not merely show an empty text.
    QCOMPARE(f.dialog.Combo_MS->currentIndex() >= 0, !pause.isEmpty());
    // A pre-selection stores its text; an unmatched value is left as it was.
    QCOMPARE(f.duded(u"MSTime"_s), pause.isEmpty() ? storedPause : pause);
    QCOMPARE(f.duded(u"Combo_Brek"_s), duration.isEmpty() ? storedDuration : duration);
    // Loading the dialog may store the two picks but not Go, which would count as a start.
    QCOMPARE(f.duded(u"Go"_s), u"<absent>"_s);
}

void TestAutoChangeDialog::pickIsStoredAtOnceEvenBeforeAbbruch_data()
{
    QTest::addColumn<QString>("pause");
    QTest::addColumn<QString>("duration");
    QTest::newRow("in the lists") << u"250"_s << u"30"_s;
    QTest::newRow("first entries") << u"10"_s << u"10"_s;
    QTest::newRow("last entries") << u"1000"_s << u"60"_s;
}

void TestAutoChangeDialog::pickIsStoredAtOnceEvenBeforeAbbruch()
{
    QFETCH(QString, pause);
    QFETCH(QString, duration);
    DialogFixture f;
    f.setDuded(u"Go"_s, u"False"_s);
    f.dialog.Form_Load(); // pre-selects 500 and 10
    // The duration is already at 10, and setting a combo box to its current index signals no
    // change. Going to 11 first makes the pick of 10 in the second row a real change that has to
    // be stored.
    f.dialog.Combo_Brek->setCurrentIndex(f.dialog.Combo_Brek->findText(u"11"_s));
    f.dialog.Combo_MS->setCurrentIndex(f.dialog.Combo_MS->findText(pause));
    f.dialog.Combo_Brek->setCurrentIndex(f.dialog.Combo_Brek->findText(duration));
    // Compared before a button is pressed, so the values can only have been stored by the picks
    // themselves.
    QCOMPARE(f.duded(u"MSTime"_s), pause);
    QCOMPARE(f.duded(u"Combo_Brek"_s), duration);

    // Abbruch refuses the start but does not take the picks back: the pause stays stored and Go
    // keeps its False.
    f.dialog.cmd_Ende->click();

    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(f.duded(u"MSTime"_s), pause);
    QCOMPARE(f.duded(u"Go"_s), u"False"_s);
}

void TestAutoChangeDialog::buttonsAndCloseBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("go");
    QTest::newRow("Start") << u"Start"_s << int(QDialog::Accepted) << u"True"_s;
    QTest::newRow("Abbruch") << u"Abbruch"_s << int(QDialog::Rejected) << u"False"_s;
    QTest::newRow("close box") << u"close"_s << int(QDialog::Rejected) << u"False"_s;
}

void TestAutoChangeDialog::buttonsAndCloseBox()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(QString, go);
    DialogFixture f;
    // With False stored beforehand, True afterwards can only come from Start, and the other two
    // rows show that Go was left alone.
    f.setDuded(u"Go"_s, u"False"_s);
    QVERIFY(f.showAndActivate());

    if (how == "Start"_L1)
        QTest::mouseClick(f.dialog.cmd_Start, Qt::LeftButton);
    else if (how == "Abbruch"_L1)
        QTest::mouseClick(f.dialog.cmd_Ende, Qt::LeftButton);
    else
        f.dialog.close();

    // Rejected is also the result of a dialog that was never closed, so the visibility check is
    // what proves that Abbruch and the close box worked.
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), result);
    QCOMPARE(f.duded(u"Go"_s), go);
}

// A plain QDialog closes on Escape and lets Return press a button. Here neither key may do
// anything, even with the focus on Start; only Space on a focused button closes the dialog.
void TestAutoChangeDialog::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << u"Combo_MS"_s << int(Qt::Key_Escape) << false;
    QTest::newRow("Return") << u"Combo_MS"_s << int(Qt::Key_Return) << false;
    QTest::newRow("Enter") << u"Combo_Brek"_s << int(Qt::Key_Enter) << false;
    QTest::newRow("Escape on Start") << u"cmd_Start"_s << int(Qt::Key_Escape) << false;
    QTest::newRow("Return on Start") << u"cmd_Start"_s << int(Qt::Key_Return) << false;
    QTest::newRow("Space on Start") << u"cmd_Start"_s << int(Qt::Key_Space) << true;
    QTest::newRow("Space on Abbruch") << u"cmd_Ende"_s << int(Qt::Key_Space) << true;
}

void TestAutoChangeDialog::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, closes);
    DialogFixture f;
    f.setDuded(u"Go"_s, u"False"_s);
    QVERIFY(f.showAndActivate());
    // Controls are looked up by object name, so each must carry the name of its member for the
    // rows to find it.
    auto *target = f.dialog.findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(f.dialog.isVisible(), !closes);
    // Closing alone is not a start: Space on Abbruch closes the dialog too, yet Go must stay
    // False.
    const bool started = closes && focus == "cmd_Start"_L1;
    QCOMPARE(f.duded(u"Go"_s), started ? u"True"_s : u"False"_s);
}

void TestAutoChangeDialog::focusStartsOnPauseListAndFollowsTheOrder()
{
    DialogFixture f;
    QVERIFY(f.showAndActivate());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.dialog.Combo_MS));
    // The order after the pause list, which has the focus at first. The fourth Tab leads back to
    // it, so the test covers the full circle.
    const QList<QWidget *> order{f.dialog.cmd_Start, f.dialog.cmd_Ende, f.dialog.Combo_Brek,
                                 f.dialog.Combo_MS};
    for (QWidget *next : order) {
        // Tab goes to whichever widget has the focus now, so each step builds on the one before
        // and must be waited for.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    for (QLabel *label : {f.dialog.Label1, f.dialog.Label2, f.dialog.Label3})
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void TestAutoChangeDialog::openListShowsTenEntriesAroundTheCurrent_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // 500 is row (500 - 10) / 10 = 49 and 60 is row 50, the last one. Both lie far below the first
    // ten, so a list opened at its top would not show them.
    QTest::newRow("pause, 100 entries") << u"Combo_MS"_s << u"MSTime"_s << u"500"_s;
    QTest::newRow("duration, 51 entries") << u"Combo_Brek"_s << u"Combo_Brek"_s << u"60"_s;
}

void TestAutoChangeDialog::openListShowsTenEntriesAroundTheCurrent()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    DialogFixture f;
    f.setDuded(key, stored);
    QVERIFY(f.showAndActivate());
    auto *combo = f.dialog.findChild<QComboBox *>(list);
    QVERIFY(combo);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    // Guards the division below, as sizeHintForRow gives -1 when there is no such row.
    QVERIFY(rowHeight > 0);
    const int rows = view->viewport()->height() / rowHeight;
    // The division counts whole rows: 175 pixels at 17 a row make 10. The upper bound rules out a
    // popup that shows all 51 or 100 entries at once.
    QVERIFY2(rows >= 5 && rows <= 11, qPrintable(QString::number(rows)));
    // The current entry is among those shown.
    const QRect current = view->visualRect(combo->model()->index(combo->currentIndex(), 0));
    // A row that is only partly in view counts as shown.
    QVERIFY(view->viewport()->rect().intersects(current));
    combo->hidePopup();
}

void TestAutoChangeDialog::windowAndControlsKeepTheirLayout_data()
{
    // Places are x, y, width and height in pixels within the dialog. The lists have no text of
    // their own, so theirs is left empty and not compared.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << u"Label1"_s << QRect(10, 4, 297, 29)
                            << u"Mit drücken auf Start, werden die Farben Schwarz, Weis, Rot, "
                               u"Blau und Grün abwechselnd getauscht."_s;
    QTest::newRow("Combo_MS") << u"Combo_MS"_s << QRect(18, 52, 55, 21) << QString();
    QTest::newRow("Label2") << u"Label2"_s << QRect(78, 50, 129, 27)
                            << u"Pausen zwischen den Farben im Millisekunden"_s;
    QTest::newRow("cmd_Start") << u"cmd_Start"_s << QRect(218, 140, 83, 27) << u"Start"_s;
    QTest::newRow("cmd_Ende") << u"cmd_Ende"_s << QRect(132, 140, 83, 27) << u"Abbruch"_s;
    QTest::newRow("Label3") << u"Label3"_s << QRect(82, 88, 103, 27)
                            << u"Abbruch des wechsel in Sekunden"_s;
    QTest::newRow("Combo_Brek") << u"Combo_Brek"_s << QRect(18, 92, 55, 21) << QString();
}

void TestAutoChangeDialog::windowAndControlsKeepTheirLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    DialogFixture f;
    f.dialog.Form_Load();
    QCOMPARE(f.dialog.windowTitle(), u"Automatisches Umschalten"_s);
    QCOMPARE(f.dialog.size(), QSize(312, 172));
    // Equal minimum and maximum sizes keep the user from resizing the window, so the fixed places
    // below stay right.
    QCOMPARE(f.dialog.minimumSize(), f.dialog.maximumSize());
    const Qt::WindowFlags flags = f.dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!f.dialog.windowIcon().pixmap(32, 32).isNull());

    auto *control = f.dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), text);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->font().bold(), name == "Label1"_L1);
        // The wrapped text fits the label's box, nothing cut off, at the dialog's own 8.25 pt
        // in the face the start command installs: no label is shrunk to fit.
        const QRect used = QFontMetrics(label->font()).boundingRect(
            QRect(QPoint(), QSize(place.width(), 1000)), Qt::TextWordWrap, text);
        // The text was measured in a box of the label's width but 1000 high, so its height is what
        // the wrapped lines really need. For Label1 they must fit into 29 pixels.
        QVERIFY2(used.height() <= place.height() && used.width() <= place.width(),
                 qPrintable(u"%1 x %2"_s.arg(used.width()).arg(used.height())));
        QVERIFY2(label->font().pointSizeF() == 8.25,
                 qPrintable(u"%1 pt in %2"_s.arg(label->font().pointSizeF())
                                .arg(QFontInfo(label->font()).family())));
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
        // Both must be off, since QDialog lets Return press an autoDefault button even when none
        // is set as default. The keys test relies on this.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void TestAutoChangeDialog::labelNamesTheColoursOfTheChange()
{
    // The label's words are the dialog's own, but the colours it names are those the change
    // runs through: the fixed colours of the menu's table, each once.
    DialogFixture f;
    const QString text = f.dialog.Label1->text();
    const qsizetype from = text.indexOf(u"die Farben "_s);
    const qsizetype to = text.indexOf(u" abwechselnd"_s);
    QVERIFY(from >= 0 && to > from);
    // 11 is the length of "die Farben " with its blank, so the slice holds just the names.
    // Splitting at the commas and at "und" turns "Rot, Blau und Grün" into three names.
    QStringList named = text.sliced(from + 11, to - from - 11)
                            .split(QRegularExpression(u", | und "_s));
    QStringList fixed;
    for (const ColourEntry &entry : kColourEntries) {
        // Only the last word of a caption is its colour name; entries painted in another way are
        // not part of the change.
        if (entry.paint == ColourEntry::Paint::Fixed)
            fixed << QString::fromUtf8(entry.caption).section(u' ', -1);
    }
    // Sorting leaves the order out of the comparison, while a missing, extra or doubled name still
    // fails it.
    named.sort();
    fixed.sort();
    QCOMPARE(named, fixed);
}

void TestAutoChangeDialog::preselectionNeverWritesOverAFileNotYetRead()
{
    // A disk slow to wake: the dialog opens before Duded.ini is read and pre-selects the
    // defaults. They are not the user's pick, and the stored 250 stays.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Duded.ini"_s);
    writeFile(path, "[Setup]\nMSTime=250\n");
    // Declared outside the store's block, so the shim is set back only after the store is gone.
    SlowDisk disk;
    disk.set(1000, true, 0);
    {
        SettingsStore::Waits waits;
        // 50 ms against an open that takes 1000 ms: load gives up and returns false, and Form_Load
        // finds no stored pause.
        waits.firstRead = waits.read = std::chrono::milliseconds(50);
        SettingsStore store(dir.path(), waits);
        QVERIFY(!store.load({u"Duded"_s}));
        Form_AutoZeit dialog(store);
        dialog.Form_Load();
        QCOMPARE(dialog.Combo_MS->currentText(), u"500"_s);
        // Waits well beyond the slow open, so a write the pre-selection had caused would get its
        // chance to reach the disk.
        QVERIFY(store.flush(std::chrono::seconds(10)));
    }
    // Read after the store's end, so its last writes would show too. The bytes are compared whole,
    // which also catches a rewritten file or an added duration.
    QCOMPARE(readFile(path), "[Setup]\nMSTime=250\n"_ba);
}

FARBWACHT_TEST_ENTRY(tst_auto_change_dialog, TestAutoChangeDialog, QApplication)
#include "tst_auto_change_dialog.moc"
