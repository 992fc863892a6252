// Thousands of damaged settings files, each started through the window's load step, the
// change dialog's load step and a few ticks of a timed change. Nothing may crash, and every
// start must end as the behaviour for an absent or unknown value says.
#include "autochange/auto_change_dialog.h"
#include "autochange/pick_lists.h"
#include "settings/stored_settings.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCases = 2000; // of each file, Farbwacht.ini and Duded.ini

const QStringList kNastyValues{
    u""_s,        u"0"_s,     u"3"_s,      u"6"_s,       u"7"_s,          u"-1"_s,
    u"-0"_s,      u"8"_s,     u"3.0"_s,    u"3,5"_s,     u" 3"_s,         u"3 "_s,
    u"\t7"_s,     u"+5"_s,    u"0x10"_s,   u"1e3"_s,     u"NaN"_s,        u"inf"_s,
    u"-inf"_s,    u"True"_s,  u"False"_s,  u"true"_s,    u"FALSE"_s,      u"True "_s,
    u"Grün"_s,    u"äöü"_s,   u"\"3\""_s,  u"a, b"_s,    u"10"_s,         u"500"_s,
    u"1000"_s,    u"1001"_s,  u"60"_s,     u"3600"_s,    u"3601"_s,       u"0.5"_s,
    u"16777215"_s, u"16777216"_s, u"4294967296"_s, u"99999999999999999999999999"_s,
    u"255"_s,     u"65535"_s, u"\\n"_s,    u"="_s,       u"[Status]"_s,
};

enum class Kind { RandomBytes, Truncated, InvalidUtf8, HugeLine, Structured, Folder, Symlink };

struct Line
{
    QString section, key, value;
};

// A damaged file and what a reader should make of it: the last value of each key that is
// written as a plain line, or nothing where the kind makes that unknowable.
struct Damaged
{
    Kind kind;
    QByteArray bytes;
    QList<Line> lines;
    bool knowable() const { return kind == Kind::Structured || kind == Kind::HugeLine; }
    std::optional<QString> value(const QString &section, const QString &key) const
    {
        std::optional<QString> last;
        for (const Line &line : lines) {
            if (line.section == section && line.key == key)
                last = line.value.trimmed(); // the blanks around a value are not part of it
        }
        return last;
    }
};

QByteArray render(const QList<Line> &lines)
{
    QByteArray bytes;
    QString section;
    for (const Line &line : lines) {
        if (line.section != section || bytes.isEmpty()) {
            bytes += "[" + line.section.toUtf8() + "]\n";
            section = line.section;
        }
        bytes += line.key.toUtf8() + "=" + line.value.toUtf8() + "\n";
    }
    return bytes;
}

Damaged makeDamaged(QRandomGenerator &random, int n, const QStringList &sections,
                    const QStringList &keys)
{
    Damaged d{Kind(n % 7), {}, {}};
    const auto pick = [&random](const QStringList &list) {
        return list[random.bounded(int(list.size()))];
    };
    // Values that contain a line break or start a section would change the file's lines.
    const auto plainValue = [&] {
        QString value;
        do
            value = pick(kNastyValues);
        while (value.contains(u'\n') || value.startsWith(u'['));
        return value;
    };
    QList<Line> structured;
    const int count = 1 + random.bounded(8);
    for (int i = 0; i < count; ++i)
        structured << Line{pick(sections), pick(keys), plainValue()};

    switch (d.kind) {
    case Kind::RandomBytes:
        d.bytes.resize(random.bounded(4096));
        for (char &c : d.bytes)
            c = char(random.bounded(256));
        break;
    case Kind::Truncated: {
        const QByteArray whole = render(structured);
        d.bytes = whole.first(random.bounded(int(whole.size()) + 1));
        break;
    }
    case Kind::InvalidUtf8: {
        d.bytes = render(structured);
        for (int i = 0; i < 4; ++i)
            d.bytes.insert(random.bounded(int(d.bytes.size()) + 1), "\xff\xfe\xc3");
        break;
    }
    case Kind::HugeLine:
        structured.insert(random.bounded(int(structured.size()) + 1),
                          Line{pick(sections), u"Huge"_s, QString(20000 + random.bounded(200000), u'x')});
        d.lines = structured;
        d.bytes = render(structured);
        break;
    case Kind::Structured:
        d.lines = structured;
        d.bytes = render(structured);
        break;
    case Kind::Folder:
    case Kind::Symlink:
        break;
    }
    return d;
}

bool place(const Damaged &d, const QString &path)
{
    if (d.kind == Kind::Folder)
        return QDir().mkpath(path);
    if (d.kind == Kind::Symlink)
        return QFile::link(path + u".nowhere"_s, path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(d.bytes) == d.bytes.size();
}

QColor colourOf(const QString &index)
{
    static const QHash<QString, QColor> colours{{u"0"_s, Qt::white}, {u"1"_s, Qt::black},
                                                {u"3"_s, Qt::red},   {u"4"_s, Qt::blue},
                                                {u"5"_s, Qt::green}, {u"7"_s, Qt::black}};
    return colours.value(index, QColor(Qt::white)); // unknown texts and Cancel leave white
}

} // namespace

class TestDamagedSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(StoreFailures::Expected); }
    void everyDamagedFileStartsAsAbsentOrUnknown();
};

void TestDamagedSettings::everyDamagedFileStartsAsAbsentOrUnknown()
{
    // Seeded, so a failing case can be found again by its number.
    QRandomGenerator random(20261212);
    // A tmpfs spares each write its wait for the disk.
    const QString base = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
    // The stored settings' own sections and keys, then a few that look like them.
    QStringList farbwachtSections, farbwachtKeys, dudedSections, dudedKeys;
    for (const StoredSetting &setting : StoredSettings::kAll) {
        const bool farbwacht = QLatin1StringView(setting.application) == "Farbwacht"_L1;
        QStringList &sections = farbwacht ? farbwachtSections : dudedSections;
        QStringList &keys = farbwacht ? farbwachtKeys : dudedKeys;
        if (!sections.contains(QString::fromUtf8(setting.section)))
            sections << QString::fromUtf8(setting.section);
        keys << QString::fromUtf8(setting.key);
    }
    farbwachtSections << u"General"_s << u"status"_s;
    farbwachtKeys << u"index"_s;
    dudedSections << u"Status"_s;

    for (int n = 0; n < kCases; ++n) {
        const Damaged farbwachtFile = makeDamaged(random, n, farbwachtSections, farbwachtKeys);
        const Damaged dudedFile = makeDamaged(random, n + 3, dudedSections, dudedKeys);
        const QString where = u"case %1 (%2, %3)"_s.arg(n).arg(int(farbwachtFile.kind))
                                  .arg(int(dudedFile.kind));

        QTemporaryDir dir(base + u"/farbwacht-damaged-XXXXXX"_s);
        QVERIFY2(place(farbwachtFile, dir.filePath(u"Farbwacht.ini"_s)), qPrintable(where));
        QVERIFY2(place(dudedFile, dir.filePath(u"Duded.ini"_s)), qPrintable(where));
        SettingsStore store(dir.path(), patientWaits());
        TestWindow window(store);
        window.clock = 1000;
        QString preselectedPause;
        window.dialogAnswer = [&] {
            Form_AutoZeit dialog(store);
            dialog.Form_Load();
            preselectedPause = dialog.Combo_MS->currentText();
            dialog.cmd_Start_Click();
        };

        window.Form_Load();

        if (farbwachtFile.knowable()) {
            const QString index = farbwachtFile.value(u"Status"_s, u"Index"_s).value_or(u"0"_s);
            QVERIFY2(window.BackColor() == colourOf(index), qPrintable(where + u" Index "_s + index));
            const bool testPicture = index == "7"_L1;
            QVERIFY2(window.Testbild->isChecked() == testPicture, qPrintable(where));
            QVERIFY2(window.ImageTestBild->isVisibleTo(&window) == testPicture, qPrintable(where));
            const QString display =
                farbwachtFile.value(u"Status"_s, u"Bildpunktanzeige"_s).value_or(u"True"_s);
            QVERIFY2(window.Bildpunktanzeige->isChecked() == (display.compare("False"_L1, Qt::CaseInsensitive) != 0),
                     qPrintable(where));
        }
        // Whatever the file held: one consistent state.
        int colourMarks = 0;
        for (QAction *entry : window.ColorIndex)
            colourMarks += entry->isChecked();
        QVERIFY2(colourMarks + int(window.Testbild->isChecked()) == 1, qPrintable(where));

        // The change dialog, then three ticks: white, black, red.
        window.AUTO_Wechsel->trigger();
        QVERIFY2(window.Timer_Auto->isActive(), qPrintable(where));
        const int interval = window.Timer_Auto->interval();
        QVERIFY2(interval > 0, qPrintable(where)); // a timer that spins is the only harm
        if (dudedFile.knowable()) {
            const QString pause = dudedFile.value(u"Setup"_s, u"MSTime"_s).value_or(u"500"_s);
            const bool listed =
                pause == QString::number(pause.toInt()) && kPauses.holds(pause.toInt());
            QVERIFY2(preselectedPause == (listed ? pause : QString()), qPrintable(where));
            QVERIFY2(interval == StoredSettings::pauseMilliseconds(pause), qPrintable(where));
        }
        for (const QColor colour : {QColor(Qt::white), QColor(Qt::black), QColor(Qt::red)}) {
            window.clock += 10;
            window.changeTick();
            QVERIFY2(window.BackColor() == colour, qPrintable(where));
        }
    }
}

FARBWACHT_TEST_ENTRY(tst_damaged_settings, TestDamagedSettings, QApplication)
#include "tst_damaged_settings.moc"
