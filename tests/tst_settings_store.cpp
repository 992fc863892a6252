#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "settings_files.h"
#include "store_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void savedValueIsOnDiskAndSeenByAFreshStore();
    void missingValuesGiveTheDefault();
    void handEditedTextComesBackExactly_data();
    void handEditedTextComesBackExactly();
    void anyTextRoundTrips_data();
    void anyTextRoundTrips();
    void twoInstancesSeeEachOthersLatestValue();
    void saveReplacesTheFileAtomically();
    void saveKeepsKeysWrittenMeanwhileByAnotherInstance();
    void twoProcessesWritingAtOnceLoseNothing();
    void unwritableFolderKeepsValuesForTheSession();
    void folderWhereTheFileShouldBeGivesDefaults();
    void truthValues_data();
    void truthValues();
    void newFileIsPrivate();
};

void TestSettingsStore::savedValueIsOnDiskAndSeenByAFreshStore()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"farbwacht"_s); // made on the first save
    {
        SettingsStore store(folder, patientWaits());
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, u"255"_s);
        store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s);
        // On disk the moment each save returns, each application in its own file.
        QCOMPARE(readFile(folder + "/Farbwacht.ini"_L1),
                 "[Status]\nIndex=4\n\n[Color]\nColor=255\n"_ba);
        QCOMPARE(readFile(folder + "/Duded.ini"_L1), "[Setup]\nGo=False\n"_ba);
    }
    SettingsStore later(folder, patientWaits());
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
    QCOMPARE(later.GetSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"True"_s), u"False"_s);
}

void TestSettingsStore::missingValuesGiveTheDefault()
{
    QTemporaryDir dir;
    SettingsStore store(dir.path(), patientWaits());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"0"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s);
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Other"_s, u"x"_s), u"x"_s);
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Nowhere"_s, u"Index"_s, u"y"_s), u"y"_s);
    QCOMPARE(store.GetSetting(u"Duded"_s, u"Status"_s, u"Index"_s, u"z"_s), u"z"_s);
    QVERIFY(!QFile::exists(dir.filePath(u"Duded.ini"_s))); // reading creates nothing
}

void TestSettingsStore::handEditedTextComesBackExactly_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("comma") << "Index=3, 4"_ba << u"3, 4"_s;
    QTest::newRow("quotes") << "Index=\"3\""_ba << u"\"3\""_s;
    QTest::newRow("blanks around the value") << "Index= 7 \t"_ba << u"7"_s;
    QTest::newRow("blanks around '='") << "Index = 4"_ba << u"4"_s;
    QTest::newRow("empty") << "Index="_ba << QString();
    QTest::newRow("equals sign") << "Index=a=b"_ba << u"a=b"_s;
    QTest::newRow("CRLF line end") << "Index=5\r"_ba << u"5"_s;
    QTest::newRow("umlaut") << "Index=Grün"_ba << u"Grün"_s;
    QTest::newRow("escapes") << "Index=a\\\\b\\n\\x"_ba << u"a\\b\n\\x"_s;
    QTest::newRow("blanks around the key") << "  Index =5"_ba << u"5"_s;
    // A key written again further down: the last copy counts, the one a save rewrites. Many
    // copies, as a sort that is not stable keeps two in order but not forty.
    QByteArray copies;
    for (int i = 0; i < 40; ++i)
        copies += "Index=" + QByteArray::number(i) + "\nOther" + QByteArray::number(i) + "=x\n";
    QTest::newRow("a key written forty times") << copies << u"39"_s;
}

void TestSettingsStore::handEditedTextComesBackExactly()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    writeFile(dir.filePath(u"Farbwacht.ini"_s), "[Status]\n" + line + "\n");
    SettingsStore store(dir.path(), patientWaits());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"default"_s), expected);
}

void TestSettingsStore::anyTextRoundTrips_data()
{
    // The line in the file is checked too: an escape written and read back wrongly in the
    // same way would otherwise pass, and break a file that a person or another version reads.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("list-like") << u"a, b, c"_s << "MSTime=a, b, c"_ba;
    QTest::newRow("blanks") << u"  padded  "_s << "MSTime=\\s padded \\s"_ba;
    QTest::newRow("tab at the end") << u"x\t"_s << "MSTime=x\\t"_ba;
    QTest::newRow("line breaks") << u"one\ntwo\r\nthree"_s << "MSTime=one\\ntwo\\r\\nthree"_ba;
    QTest::newRow("backslashes") << u"C:\\new\\n"_s << "MSTime=C:\\\\new\\\\n"_ba;
    QTest::newRow("section-like") << u"[Status]"_s << "MSTime=[Status]"_ba;
    QTest::newRow("non-ASCII") << u"Weiß → grün"_s << "MSTime=Weiß → grün"_ba;
}

void TestSettingsStore::anyTextRoundTrips()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    SettingsStore store(dir.path(), patientWaits());
    store.SaveSetting(u"Duded"_s, u"Setup"_s, u"MSTime"_s, value);
    store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"True"_s);
    QCOMPARE(readFile(dir.filePath(u"Duded.ini"_s)), "[Setup]\n" + line + "\nGo=True\n");
    SettingsStore other(dir.path(), patientWaits());
    QCOMPARE(other.GetSetting(u"Duded"_s, u"Setup"_s, u"MSTime"_s, u"500"_s), value);
    QCOMPARE(other.GetSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s), u"True"_s);
}

void TestSettingsStore::twoInstancesSeeEachOthersLatestValue()
{
    // Each store is the other instance: nothing one of them remembers may hide or undo what
    // the other wrote since.
    QTemporaryDir dir;
    SettingsStore first(dir.path(), patientWaits());
    SettingsStore second(dir.path(), patientWaits());
    first.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"1"_s);
    QCOMPARE(second.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"1"_s);

    second.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"2"_s);
    QCOMPARE(first.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"2"_s);

    // The first writes its old value again: that is a new choice, not "unchanged".
    first.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"1"_s);
    QCOMPARE(readFile(dir.filePath(u"Farbwacht.ini"_s)), "[Status]\nIndex=1\n"_ba);
    QCOMPARE(second.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"1"_s);

    // A value saved to be synced soon is in the file at once for the other instance too.
    second.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s,
                       SettingsStore::Sync::Soon);
    QVERIFY(second.flush(std::chrono::seconds(5)));
    QCOMPARE(first.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
}

void TestSettingsStore::saveReplacesTheFileAtomically()
{
    // The new file is written beside the old one and renamed over it: a reader that has the
    // old file open keeps seeing it whole, and no temporary file is left behind.
    QTemporaryDir dir;
    SettingsStore store(dir.path(), patientWaits());
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"1"_s);
    const QString path = store.fileName(u"Farbwacht"_s);
    const ino_t before = inodeOf(path);
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);

    QVERIFY(inodeOf(path) != before);
    QCOMPARE(reader.readAll(), "[Status]\nIndex=1\n"_ba);
    QCOMPARE(readFile(path), "[Status]\nIndex=5\n"_ba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Farbwacht.ini"_s});
}

void TestSettingsStore::saveKeepsKeysWrittenMeanwhileByAnotherInstance()
{
    QTemporaryDir dir;
    SettingsStore store(dir.path(), patientWaits());
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"1"_s);
    // Another instance adds a key; the file grows, as any write of a new key makes it.
    writeFile(store.fileName(u"Farbwacht"_s),
              "[Status]\nIndex=1\nBildpunktanzeige=False\n\n[Color]\nColor=65535\n");

    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s);

    SettingsStore later(dir.path(), patientWaits());
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Bildpunktanzeige"_s, u"True"_s),
             u"False"_s);
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, u"0"_s), u"65535"_s);
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, u"0"_s), u"65535"_s);
}

void TestSettingsStore::twoProcessesWritingAtOnceLoseNothing()
{
    // Two instances write their own keys, and one shared key, as fast as they can for 3
    // seconds: each of its own keys holds the last value it wrote there.
    QTemporaryDir dir;
    QProcess first, second;
    for (auto [process, prefix] : {std::pair{&first, "A"}, std::pair{&second, "B"}}) {
        process->start(QStringLiteral(SETTINGS_WRITER),
                       {dir.path(), QString::fromLatin1(prefix), u"3000"_s});
    }
    QHash<QString, int> written;
    for (auto [process, prefix] : {std::pair{&first, "A"}, std::pair{&second, "B"}}) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
        written[QString::fromLatin1(prefix)] = process->readAllStandardOutput().trimmed().toInt();
    }

    SettingsStore store(dir.path(), patientWaits());
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        QVERIFY(it.value() > 10);
        for (int last = it.value() - 1; last >= 0 && last >= it.value() - 100; --last) {
            const QString key = it.key() + QString::number(last % 100);
            QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Race"_s, key, u"lost"_s),
                     QString::number(last));
        }
    }
    const QString same = store.GetSetting(u"Farbwacht"_s, u"Race"_s, u"Same"_s, u"lost"_s);
    QVERIFY2(same == "A"_L1 || same == "B"_L1, qPrintable(same));
}

void TestSettingsStore::unwritableFolderKeepsValuesForTheSession()
{
    // A regular file where the folder should be: nothing can be created there. The program
    // runs on with what it chose in this session.
    QTemporaryDir dir;
    const QString blocked = dir.filePath(u"farbwacht"_s);
    writeFile(blocked, "not a folder");
    expectUnwritable(u"Farbwacht.ini"_s, u"Status/Index=3"_s);
    expectUnwritable(u"Duded.ini"_s, u"Setup/Go=True"_s);
    SettingsStore store(blocked, patientWaits());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"0"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s);
    store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"True"_s);
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
    QCOMPARE(store.GetSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s), u"True"_s);
    QCOMPARE(readFile(blocked), "not a folder"_ba);
}

void TestSettingsStore::folderWhereTheFileShouldBeGivesDefaults()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"Farbwacht.ini"_s));
    expectUnwritable(u"Farbwacht.ini"_s, u"Status/Index=5"_s);
    SettingsStore store(dir.path(), patientWaits());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"0"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"5"_s);
    QVERIFY(QFileInfo(store.fileName(u"Farbwacht"_s)).isDir());
}

void TestSettingsStore::truthValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << u"True"_s << false << true;
    QTest::newRow("False") << u"False"_s << true << false;
    QTest::newRow("lower case") << u"false"_s << true << false;
    QTest::newRow("any case") << u"tRUE"_s << false << true;
    QTest::newRow("number") << u"0"_s << true << true;
    QTest::newRow("padded") << u"False "_s << true << true;
    QTest::newRow("empty") << QString() << false << false;
}

void TestSettingsStore::truthValues()
{
    QFETCH(QString, text);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    QCOMPARE(StoredSettings::truthValue(text, fallback), expected);
}

void TestSettingsStore::newFileIsPrivate()
{
    // The choices are the user's: a new file is readable by its owner alone, whatever the
    // umask allows.
    QTemporaryDir dir;
    const mode_t umaskBefore = ::umask(0);
    {
        SettingsStore store(dir.path(), patientWaits());
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    }
    ::umask(umaskBefore);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"Farbwacht.ini"_s)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

FARBWACHT_TEST_ENTRY(tst_settings_store, TestSettingsStore, QCoreApplication)
#include "tst_settings_store.moc"
