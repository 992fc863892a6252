// Settings folders that a hostile or careless surrounding leaves behind. Whatever is at the
// settings paths, every call returns within a bound, the program reads what it can, keeps
// what it saves for the run, and nothing but a regular file is ever read or replaced.
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "settings_files.h"
#include "slow_disk.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sets the folder up; what it returns is held until the calls are made (a lock, say).
using Prepare = std::function<std::shared_ptr<void>(const QString &folder)>;

// Far above what a call waits for the disk, far below what a user would take for a hang.
constexpr qint64 kBoundMs = 1500;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The kind of node at the path, following links: S_IFREG, S_IFIFO, ... or 0 for nothing.
mode_t nodeType(const QString &path)
{
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

Prepare fileHolding(const QByteArray &bytes)
{
    return [bytes](const QString &folder) {
        writeFile(folder + "/Farbwacht.ini"_L1, bytes);
        return std::shared_ptr<void>();
    };
}

// Another process's lock on the writers' lock file. A shared lock is enough to keep a
// writer out that takes the exclusive one it must take.
Prepare lockHeld(const QByteArray &bytes, int how)
{
    return [bytes, how](const QString &folder) {
        writeFile(folder + "/Farbwacht.ini"_L1, bytes);
        return holdWritersLock(folder, how);
    };
}

Prepare fifoAt(const QString &name)
{
    return [name](const QString &folder) {
        if (::mkfifo(encoded(folder + u'/' + name).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return std::shared_ptr<void>();
    };
}

// A link to a device node: as root a character device of its own (the null device's
// numbers), otherwise a FIFO, which takes the same way through the store.
Prepare linkToDevice()
{
    return [](const QString &folder) {
        const QByteArray node = encoded(folder + "/node"_L1);
        if (::geteuid() != 0 || ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            ::mkfifo(node.constData(), 0600);
        if (::symlink(node.constData(), encoded(folder + "/Farbwacht.ini"_L1).constData()) != 0)
            qFatal("symlink failed");
        return std::shared_ptr<void>();
    };
}

// 2 MiB that begin like a good settings file.
Prepare oversized()
{
    return [](const QString &folder) {
        const QString path = folder + "/Farbwacht.ini"_L1;
        writeFile(path, "[Status]\nIndex=3\n");
        QFile(path).resize(2 * 1024 * 1024);
        return std::shared_ptr<void>();
    };
}

// "Index=4" and a comment line that fills the file up to `size` bytes.
QByteArray commentedUpTo(qint64 size)
{
    QByteArray text = "[Status]\nIndex=4\n;";
    text += QByteArray(size - text.size() - 1, 'c') + '\n';
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Prepare)

class TestHostileStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void everyCallReturnsAndOnlyRegularFilesChange_data();
    void everyCallReturnsAndOnlyRegularFilesChange();
    void fileReplacedWithTheSameSizeAndTimeIsReadAgain();
    void slowDiskNeverCostsAValue_data();
    void slowDiskNeverCostsAValue();
    void largeFileKeepsEveryCallWithinItsBound_data();
    void largeFileKeepsEveryCallWithinItsBound();
    void fileTheProgramGrewStaysReadable();
    void byteOrderMarkIsReadOverAndKept();
    void folderPathTooLongForTheSystemKeepsValuesInMemory();
    void linkedFileKeepsItsLink();
    void savedValueIsSyncedBeforeItReplacesTheFile();
    void failedWritesPauseAndHoldNoOtherFileBack();
    void fileThatHoldsTheValuesIsNotRewritten();
    void failedReadsNeverWriteADefault_data();
    void failedReadsNeverWriteADefault();
    void failedCloseNeverTearsTheFile();
    void valueThatCannotBeStoredIsSaidOnce_data();
    void valueThatCannotBeStoredIsSaidOnce();
    void leftoversOfKilledWritersGoAtTheNextStart();
    void stalledReadIsWaitedForOnce();
    void endTriesAFailedFileAgainAtOnce();
    void foreignFileNearTheLimitIsNotGrownPastIt();
    void configHome_data();
    void configHome();
    void folderNameThatIsNotUtf8StaysItself();
};

void TestHostileStore::everyCallReturnsAndOnlyRegularFilesChange_data()
{
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QString>("indexBefore"); // what a read finds before the save
    QTest::addColumn<bool>("heldBack");       // the file must not change while prepared
    QTest::addColumn<QByteArray>("after");    // the file afterwards; empty: left as it was

    const QByteArray plain = "[Status]\nIndex=3\n";
    QTest::newRow("lock held shared by another process")
        << lockHeld(plain, LOCK_SH) << u"3"_s << true << "[Status]\nIndex=5\n"_ba;
    QTest::newRow("lock held by another process")
        << lockHeld(plain, LOCK_EX) << u"3"_s << true << "[Status]\nIndex=5\n"_ba;
    QTest::newRow("lock file that can never be taken")
        << Prepare([plain](const QString &folder) {
               writeFile(folder + "/Farbwacht.ini"_L1, plain);
               QDir(folder).mkdir(u".writer-lock"_s);
               return std::shared_ptr<void>();
           })
        << u"3"_s << false << "[Status]\nIndex=5\n"_ba;
    QTest::newRow("FIFO as the settings file")
        << fifoAt(u"Farbwacht.ini"_s) << u"0"_s << false << QByteArray();
    QTest::newRow("link to a device") << linkToDevice() << u"0"_s << false << QByteArray();
    QTest::newRow("oversized file") << oversized() << u"0"_s << false << QByteArray();

    // Hand edits: the save changes its own line and no other byte.
    QTest::newRow("comments and lines the program does not know")
        << fileHolding("; written by hand\n# colours\n[Status]\nIndex=3\nnonsense\n=\n")
        << u"3"_s << false << "; written by hand\n# colours\n[Status]\nIndex=5\nnonsense\n=\n"_ba;
    QTest::newRow("blanks around '='")
        << fileHolding("[Status]\nIndex = 4\n") << u"4"_s << false << "[Status]\nIndex=5\n"_ba;
    QTest::newRow("CR-only line ends")
        << fileHolding("[Color]\rColor=255\r[Status]\rIndex=4\r") << u"4"_s << false
        << "[Color]\rColor=255\r[Status]\rIndex=5\r"_ba;
    QTest::newRow("CRLF line ends, new key")
        << fileHolding("[Status]\r\nBildpunktanzeige=False\r\n") << u"0"_s << false
        << "[Status]\r\nBildpunktanzeige=False\r\nIndex=5\r\n"_ba;
    QTest::newRow("invalid UTF-8 in another key")
        << fileHolding("[Color]\nColor=\xff\xfe\xc3\n[Status]\nIndex=1\n") << u"1"_s << false
        << "[Color]\nColor=\xff\xfe\xc3\n[Status]\nIndex=5\n"_ba;
    QTest::newRow("NUL byte before a section header")
        << fileHolding("[Status]\nIndex=2\n\0[Color]\nIndex=6\n"_ba) << u"6"_s << false
        << "[Status]\nIndex=2\n\0[Color]\nIndex=5\n"_ba;
    QTest::newRow("no line end at the end")
        << fileHolding("[Color]\nColor=255") << u"0"_s << false
        << "[Color]\nColor=255\n\n[Status]\nIndex=5\n"_ba;
}

void TestHostileStore::everyCallReturnsAndOnlyRegularFilesChange()
{
    QFETCH(Prepare, prepare);
    QFETCH(QString, indexBefore);
    QFETCH(bool, heldBack);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    std::shared_ptr<void> held = prepare(dir.path());
    const mode_t typeBefore = nodeType(path);
    const QByteArray bytesBefore = typeBefore == S_IFREG ? readFile(path) : QByteArray();
    if (after.isEmpty())
        expectUnwritable(u"Farbwacht.ini"_s, u"Status/Index=5"_s);

    QElapsedTimer calls;
    {
        SettingsStore store(dir.path());
        calls.start();
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), indexBefore);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"5"_s);
        store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s);
        QVERIFY2(calls.elapsed() < kBoundMs, qPrintable(QString::number(calls.elapsed())));
        if (heldBack)
            QCOMPARE(readFile(path), bytesBefore);

        held.reset();
        QCOMPARE(store.flush(5s), !after.isEmpty());
    }
    // The store's end too: a worker held by the file (a FIFO opened for reading waits for a
    // writer) would keep it for its whole exit wait.
    QVERIFY2(calls.elapsed() < kBoundMs + 5000,
             qPrintable(u"the store's end took %1 ms"_s.arg(calls.elapsed())));
    QCOMPARE(nodeType(path), typeBefore == 0 ? mode_t(S_IFREG) : typeBefore);
    if (after.isEmpty()) {
        if (typeBefore == S_IFREG) { // a FIFO is not opened here either
            QCOMPARE(QFileInfo(path).size(), 2 * 1024 * 1024);
            QCOMPARE(readFile(path), bytesBefore);
        }
    } else {
        QCOMPARE(readFile(path), after);
        QCOMPARE(readFile(dir.filePath(u"Duded.ini"_s)), "[Setup]\nGo=False\n"_ba);
    }
}

void TestHostileStore::fileReplacedWithTheSameSizeAndTimeIsReadAgain()
{
    // Another process swaps a key for another in a file of the same size and time stamp.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "[Status]\nIndex=3\nOld=1\n");
    SettingsStore store(dir.path());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Old"_s, {}), u"1"_s);
    struct stat before {};
    QCOMPARE(::stat(encoded(path).constData(), &before), 0);
    writeFile(path, "[Status]\nIndex=3\nNew=1\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, encoded(path).constData(), times, 0), 0);

    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Old"_s, u"gone"_s), u"gone"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);
    QCOMPARE(readFile(path), "[Status]\nIndex=5\nNew=1\n"_ba);
}

void TestHostileStore::configHome_data()
{
    QTest::addColumn<QByteArray>("xdgConfigHome"); // "-": not set
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("XDG_CONFIG_HOME") << "/x/conf"_ba << "/home/u"_ba << "/x/conf/farbwacht"_ba;
    QTest::newRow("relative XDG_CONFIG_HOME is ignored")
        << "conf"_ba << "/home/u"_ba << "/home/u/.config/farbwacht"_ba;
    QTest::newRow("empty XDG_CONFIG_HOME") << ""_ba << "/home/u"_ba << "/home/u/.config/farbwacht"_ba;
    QTest::newRow("no XDG_CONFIG_HOME") << "-"_ba << "/home/u"_ba << "/home/u/.config/farbwacht"_ba;
    QTest::newRow("no HOME either: memory only") << "-"_ba << "-"_ba << QByteArray();
    QTest::newRow("relative HOME: memory only") << "-"_ba << "u"_ba << QByteArray();
    QTest::newRow("not UTF-8") << "/x/\xff\xfe"_ba << "-"_ba << "/x/\xff\xfe/farbwacht"_ba;
}

void TestHostileStore::configHome()
{
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, folder);
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    const auto set = [](const char *name, const QByteArray &value) {
        if (value == "-")
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_CONFIG_HOME", xdgConfigHome);
    set("HOME", home);
    const QByteArray found = SettingsStore::defaultFolder();
    qputenv("XDG_CONFIG_HOME", savedXdg);
    qputenv("HOME", savedHome);
    QCOMPARE(found, folder);

    if (folder.isEmpty()) {
        // Without a folder the choices of the run are kept in memory, and nothing is written
        // in the working folder.
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QDir::setCurrent(work.path());
        {
            SettingsStore store(found);
            store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
            QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
        }
        QDir::setCurrent(before);
        QVERIFY(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries
                                            | QDir::Hidden).isEmpty());
    }
}

void TestHostileStore::folderNameThatIsNotUtf8StaysItself()
{
    QTemporaryDir dir;
    const QByteArray folder = encoded(dir.path()) + "/f\xff\xfe" + "/farbwacht";
    {
        SettingsStore store(folder);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    }
    const int fd = ::open((folder + "/Farbwacht.ini").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    char bytes[64] = {};
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    QCOMPARE(QByteArray(bytes, int(n)), "[Status]\nIndex=4\n"_ba);
    QCOMPARE(SettingsStore(folder).GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, {}),
             u"4"_s);
    // QTemporaryDir goes by names in UTF-8; std::filesystem by the bytes.
    std::filesystem::remove_all(std::filesystem::path(folder.toStdString()).parent_path());
}

namespace {

// A save of each kind, as the program makes them: the stored choice replayed at start, and a
// choice of the user's.
enum class Step { LoadInTime, LoadTooLate, Replay, Choose, WaitForLateRead, Exit };

} // namespace

Q_DECLARE_METATYPE(Step)

void TestHostileStore::slowDiskNeverCostsAValue_data()
{
    QTest::addColumn<int>("openMs");
    QTest::addColumn<bool>("firstOpenOnly");
    QTest::addColumn<int>("syncMs");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QByteArray>("after");

    const QByteArray kept = "[Status]\nIndex=3\nBildpunktanzeige=False\n";
    // A spun-down disk that wakes within the start's wait: the stored choice is read.
    QTest::newRow("slow first read at start")
        << 600 << true << 0 << QList{Step::LoadInTime, Step::Replay, Step::Exit} << kept;
    // One that wakes later: the replayed default is not written, and a choice made meanwhile
    // is merged into the file once it is read.
    QTest::newRow("first read slower than the start waits")
        << 1200 << true << 0
        << QList{Step::LoadTooLate, Step::Replay, Step::Choose, Step::WaitForLateRead, Step::Exit}
        << "[Status]\nIndex=3\nBildpunktanzeige=True\n"_ba;
    // A slow network home: every read slower than a call waits, the last values serve.
    QTest::newRow("slow every read")
        << 400 << false << 0 << QList{Step::LoadInTime, Step::Replay, Step::Choose, Step::Exit}
        << "[Status]\nIndex=3\nBildpunktanzeige=True\n"_ba;
    // A disk slow to sync: the last choice is on it when the store has ended.
    QTest::newRow("slow sync at exit")
        << 0 << false << 400 << QList{Step::LoadInTime, Step::Choose, Step::Exit}
        << "[Status]\nIndex=3\nBildpunktanzeige=True\n"_ba;
}

void TestHostileStore::slowDiskNeverCostsAValue()
{
    QFETCH(int, openMs);
    QFETCH(bool, firstOpenOnly);
    QFETCH(int, syncMs);
    QFETCH(QList<Step>, steps);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "[Status]\nIndex=3\nBildpunktanzeige=False\n");
    SlowDisk disk;
    disk.set(openMs, firstOpenOnly, syncMs);
    const auto index = [](SettingsStore &store) {
        return store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s);
    };

    QElapsedTimer clock;
    clock.start();
    {
        SettingsStore::Waits waits;
        waits.firstRead = std::chrono::milliseconds(steps.contains(Step::LoadTooLate) ? 100 : 5000);
        SettingsStore store(dir.path(), waits);
        QSignalSpy late(&store, &SettingsStore::readLate);
        for (const Step step : steps) {
            QElapsedTimer call;
            call.start();
            switch (step) {
            case Step::LoadInTime:
                QVERIFY(store.load({u"Farbwacht"_s}));
                QCOMPARE(index(store), u"3"_s);
                break;
            case Step::LoadTooLate:
                QVERIFY(!store.load({u"Farbwacht"_s}));
                QCOMPARE(index(store), u"0"_s);
                break;
            case Step::Replay:
                store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, index(store),
                                  SettingsStore::Sync::Replay);
                break;
            case Step::Choose:
                store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Bildpunktanzeige"_s, u"True"_s);
                QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Bildpunktanzeige"_s, {}),
                         u"True"_s);
                break;
            case Step::WaitForLateRead:
                QVERIFY(late.wait(5000));
                QCOMPARE(late.first().first().toString(), u"Farbwacht"_s);
                QCOMPARE(index(store), u"3"_s);
                break;
            case Step::Exit:
                break;
            }
            if (step != Step::LoadInTime && step != Step::WaitForLateRead)
                QVERIFY2(call.elapsed() < kBoundMs, qPrintable(QString::number(call.elapsed())));
        }
    }
    QVERIFY2(clock.elapsed() < 20000, "the store's end waited without bound");
    QCOMPARE(readFile(path), after);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u".writer-lock"_s, u"Farbwacht.ini"_s}));
}

void TestHostileStore::largeFileKeepsEveryCallWithinItsBound_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << "\n"_ba;
    QTest::newRow("CR only") << "\r"_ba;
}

void TestHostileStore::largeFileKeepsEveryCallWithinItsBound()
{
    // A mebibyte kept by hand: every read and write of it takes a while, but never while
    // the window thread waits for the store's mutex.
    QFETCH(QByteArray, lineEnd);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    QByteArray text = "[Status]" + lineEnd + "Index=3" + lineEnd + "[Kept]" + lineEnd;
    for (int i = 0; text.size() < SettingsFile::kPersonsShare - 32; ++i)
        text += "k" + QByteArray::number(i) + "=v" + lineEnd;
    writeFile(path, text);

    // Short waits, so that a call held by a parse stands out from one that waited its bound.
    SettingsStore::Waits waits;
    waits.read = waits.save = std::chrono::milliseconds(50);
    qint64 longest = 0;
    {
        SettingsStore store(dir.path(), waits);
        QVERIFY(store.load({u"Farbwacht"_s}));
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer call;
            call.start();
            const QString value = QString::number(i % 5);
            store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, value,
                              SettingsStore::Sync::Soon);
            QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, {}), value);
            store.GetSetting(u"Farbwacht"_s, u"Kept"_s, u"k1"_s, {});
            longest = std::max(longest, call.elapsed());
        }
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    }
    // The wait with room for a busy machine; a call held while a mebibyte is parsed under the
    // mutex waits for a parse before its wait and one after.
    QVERIFY2(longest < 250, qPrintable(QString::number(longest)));
    QByteArray expected = text;
    expected.replace("Index=3", "Index=4");
    QCOMPARE(readFile(path), expected);
}

void TestHostileStore::fileTheProgramGrewStaysReadable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    const QByteArray text = commentedUpTo(SettingsFile::kPersonsShare);
    writeFile(path, text);
    {
        SettingsStore store(dir.path());
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Bildpunktanzeige"_s, u"False"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, u"16777215"_s);
        store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s);
    }
    QVERIFY(QFileInfo(path).size() > SettingsFile::kPersonsShare);
    // A mebibyte takes a loaded machine longer than a call's bound to read and to write: the
    // test waits for the read as the start does, and for the write as the end does.
    SettingsStore later(dir.path());
    QVERIFY(later.load({u"Farbwacht"_s}));
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
    QCOMPARE(later.GetSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, {}), u"16777215"_s);
    later.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);
    QVERIFY(later.flush(std::chrono::seconds(30)));
    QVERIFY(readFile(path).contains("Index=5"));
}

void TestHostileStore::byteOrderMarkIsReadOverAndKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "\xef\xbb\xbf[Status]\r\nIndex=4\r\n");
    SettingsStore store(dir.path());
    QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"5"_s);
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Bildpunktanzeige"_s, u"False"_s);
    QCOMPARE(readFile(path), "\xef\xbb\xbf[Status]\r\nIndex=5\r\nBildpunktanzeige=False\r\n"_ba);
}

void TestHostileStore::folderPathTooLongForTheSystemKeepsValuesInMemory()
{
    // 64,000 levels: nothing may go per level, neither a call nor memory.
    QTemporaryDir dir;
    QByteArray folder = encoded(dir.path());
    for (int i = 0; i < 64000; ++i)
        folder += "/a";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"settings folder's path is longer"_s));
    QElapsedTimer clock;
    clock.start();
    {
        SettingsStore store(folder);
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"0"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
    }
    QVERIFY2(clock.elapsed() < kBoundMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(QDir(dir.path()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));
}

void TestHostileStore::linkedFileKeepsItsLink()
{
    // A settings file kept elsewhere (a dotfiles folder) and linked in: the save changes
    // the file it leads to, and the link stays.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"dotfiles"_s));
    const QString target = dir.filePath(u"dotfiles/farbwacht.ini"_s);
    writeFile(target, "[Status]\nIndex=3\n");
    QVERIFY(QDir(dir.path()).mkdir(u"farbwacht"_s));
    const QString link = dir.filePath(u"farbwacht/Farbwacht.ini"_s);
    QVERIFY(QFile::link(u"../dotfiles/farbwacht.ini"_s, link));
    {
        SettingsStore store(dir.filePath(u"farbwacht"_s));
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    }
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), "[Status]\nIndex=4\n"_ba);
}

void TestHostileStore::savedValueIsSyncedBeforeItReplacesTheFile()
{
    // A crash right after the rename must find the new file's bytes on the disk.
    QTemporaryDir dir;
    SlowDisk disk;
    {
        SettingsStore store(dir.path());
        disk.set(0, false, 0);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    }
    const QByteArray fresh = encoded(dir.filePath(u".Farbwacht.ini.new"_s));
    const QByteArray events = disk.events();
    const qsizetype synced = events.indexOf("sync " + fresh + '\n');
    const qsizetype renamed = events.indexOf("rename " + fresh + ' ');
    QVERIFY2(synced >= 0 && renamed > synced, events.constData());
    // ... and the rename itself is on the disk, with the folder, before the call returns.
    const QByteArray folder = encoded(QDir(dir.path()).canonicalPath());
    QVERIFY2(events.indexOf("sync " + folder + '\n', renamed) > renamed, events.constData());
}

void TestHostileStore::failedWritesPauseAndHoldNoOtherFileBack()
{
    // A folder where the file should be: every write fails. Tried again without a pause,
    // the writer would keep a core busy for as long as the program runs.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"Farbwacht.ini"_s));
    expectUnwritable(u"Farbwacht.ini"_s, u"Status/Index=4"_s);
    SlowDisk disk;
    SettingsStore store(dir.path());
    store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
    QElapsedTimer clock;
    clock.start();
    const long before = disk.opens();
    QTRY_VERIFY_WITH_TIMEOUT(disk.opens() >= before + 5, 5000);
    // The pauses double from 10 ms: four of them take 150 ms at least.
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));

    // Once the pauses have grown to seconds (nine tries: 10 to 1280 ms are over, the next is
    // 2560 ms), a value of Duded.ini is on the disk within its second all the same: the
    // writer wakes for the earliest of its files.
    QTRY_VERIFY_WITH_TIMEOUT(disk.opens() >= before + 9, 10000);
    clock.start();
    store.SaveSetting(u"Duded"_s, u"Setup"_s, u"Go"_s, u"False"_s, SettingsStore::Sync::Soon);
    const QByteArray synced = "sync " + encoded(dir.filePath(u"Duded.ini"_s)) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(disk.events().contains(synced), 10000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestHostileStore::fileThatHoldsTheValuesIsNotRewritten()
{
    // The stored choice replayed at every start, and a choice made again: the file, which
    // holds them already, is left as it is, so a start wears no disk.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "[Status]\nIndex=3\n");
    struct stat before {};
    QCOMPARE(::stat(encoded(path).constData(), &before), 0);
    {
        SettingsStore store(dir.path());
        QVERIFY(store.load({u"Farbwacht"_s}));
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s,
                          SettingsStore::Sync::Replay);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s);
    }
    struct stat after {};
    QCOMPARE(::stat(encoded(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

void TestHostileStore::failedReadsNeverWriteADefault_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("inTime");
    // A network home that hiccups at login: the start reads through it.
    QTest::newRow("two failed opens") << 2 << true;
    // One that takes longer: the window gets the stored values when a read works.
    QTest::newRow("six failed opens") << 6 << false;
}

void TestHostileStore::failedReadsNeverWriteADefault()
{
    QFETCH(int, failures);
    QFETCH(bool, inTime);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    writeFile(path, "[Status]\nIndex=3\n");
    SlowDisk disk;
    disk.fail(failures, 0, 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        u"^cannot read .*/Farbwacht.ini \\(open: Input/output error\\); trying again$"_s));
    {
        SettingsStore store(dir.path(), patientWaits());
        QSignalSpy late(&store, &SettingsStore::readLate);
        QCOMPARE(store.load({u"Farbwacht"_s}), inTime);
        const QString index = store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s);
        QCOMPARE(index, inTime ? u"3"_s : u"0"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, index,
                          SettingsStore::Sync::Replay);
        if (!inTime) {
            QVERIFY(late.wait(5000));
            QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
        }
    }
    QCOMPARE(readFile(path), "[Status]\nIndex=3\n"_ba);
}

void TestHostileStore::failedCloseNeverTearsTheFile()
{
    // A network file system that tells of a failed write-back only at close, after half the
    // new file got there: nothing of it replaces the file, and the hand-kept keys stay.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    const QByteArray kept = "[Color]\nColor=123\n; kept by hand\n[Status]\nIndex=3\n"
                            "Bildpunktanzeige=False\n";
    writeFile(path, kept);
    SlowDisk disk;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        u"^cannot write .*/Farbwacht.ini \\(close: Disk quota exceeded\\); trying again$"_s));
    {
        SettingsStore store(dir.path(), patientWaits());
        QVERIFY(store.load({u"Farbwacht"_s}));
        disk.fail(0, SlowDisk::kAlways, 0);
        // Ticks of a change, each saving its colour, until the writer has failed a few times;
        // the next tick comes once the writer has tried again.
        const auto failedCloses = [&disk] { return disk.events().count("close-failed "); };
        for (int tick = 0; failedCloses() < 4; ++tick) {
            const qsizetype failedBefore = failedCloses();
            store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, QString::number(tick % 2),
                              tick % 7 == 0 ? SettingsStore::Sync::Now : SettingsStore::Sync::Soon);
            QCOMPARE(readFile(path), kept);
            QTRY_VERIFY2_WITH_TIMEOUT(failedCloses() > failedBefore,
                                      "the write was not tried again", 10000);
            QCOMPARE(readFile(path), kept);
        }
        disk.fail(0, 0, 0);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
        QVERIFY(store.flush(10s));
    }
    QByteArray expected = kept;
    expected.replace("Index=3", "Index=4");
    QCOMPARE(readFile(path), expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u".writer-lock"_s, u"Farbwacht.ini"_s}));
}

void TestHostileStore::valueThatCannotBeStoredIsSaidOnce_data()
{
    QTest::addColumn<QString>("failing"); // the call that fails, as the messages name it
    QTest::addColumn<QByteArray>("tried"); // the shim's event of each try
    QTest::newRow("every sync") << u"fdatasync"_s << QByteArray("sync ");
    // A rename that fails stores nothing: the value is no more on the disk than before.
    QTest::newRow("every rename") << u"rename"_s << QByteArray("rename ");
}

void TestHostileStore::valueThatCannotBeStoredIsSaidOnce()
{
    // A disk that fails every write: said once while the program runs, not at every retry,
    // and once more when the program gives the value up at its end; no new file is left.
    QFETCH(QString, failing);
    QFETCH(QByteArray, tried);
    QTemporaryDir dir;
    SlowDisk disk;
    if (failing == "rename"_L1)
        disk.failRenames(SlowDisk::kAlways);
    else
        disk.fail(0, 0, SlowDisk::kAlways);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        u"^cannot write .*/Farbwacht.ini \\(%1: Input/output error\\); trying again$"_s.arg(failing)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        u"^gave up storing in .*/Farbwacht.ini: Status/Index=4 \\(%1: Input/output error\\)$"_s
            .arg(failing)));
    {
        SettingsStore::Waits waits = patientWaits();
        waits.exit = 500ms;
        SettingsStore store(dir.path(), waits);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"3"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
        const QByteArray fresh = encoded(dir.filePath(u".Farbwacht.ini.new"_s));
        QTRY_VERIFY_WITH_TIMEOUT(disk.events().count(tried + fresh) >= 3, 10000);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u".writer-lock"_s}));
}

void TestHostileStore::leftoversOfKilledWritersGoAtTheNextStart()
{
    // New files of writers killed before their rename, ours under the lock and one named
    // after a process that cannot run (beyond the largest process number); one named after
    // a process that runs stays.
    QTemporaryDir dir;
    const QStringList left = {u".Farbwacht.ini.new"_s, u".Duded.ini.4194305.new"_s};
    for (const QString &name : left)
        writeFile(dir.filePath(name), "[Status]\nInd");
    writeFile(dir.filePath(u".Farbwacht.ini.1.new"_s), "[Status]\nInd");
    writeFile(dir.filePath(u"Farbwacht.ini"_s), "[Status]\nIndex=3\n");
    SettingsStore store(dir.path());
    QVERIFY(store.load({u"Farbwacht"_s, u"Duded"_s}));
    QTRY_COMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({u".Farbwacht.ini.1.new"_s, u".writer-lock"_s, u"Farbwacht.ini"_s}));
    QCOMPARE(readFile(dir.filePath(u"Farbwacht.ini"_s)), "[Status]\nIndex=3\n"_ba);
}

void TestHostileStore::stalledReadIsWaitedForOnce()
{
    // A disk that takes a second for every open, under a change that reads at every tick: the
    // first call waits its bound, the calls after it get the last values read at once.
    QTemporaryDir dir;
    writeFile(dir.filePath(u"Farbwacht.ini"_s), "[Status]\nIndex=3\n");
    SlowDisk disk;
    SettingsStore::Waits waits;
    waits.read = 200ms;
    SettingsStore store(dir.path(), waits);
    QVERIFY(store.load({u"Farbwacht"_s}));
    disk.set(1000, false, 0);
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick < 20; ++tick)
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"3"_s);
    // Each call waiting its bound would take 4 s.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestHostileStore::endTriesAFailedFileAgainAtOnce()
{
    // Syncs fail until the pauses between tries have grown to seconds; then the disk is sound
    // again. The end does not wait out the pause: the value is on the disk at once.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    SlowDisk disk;
    disk.fail(0, 0, SlowDisk::kAlways);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        u"^cannot write .*/Farbwacht.ini \\(fdatasync: .*\\); trying again$"_s));
    QElapsedTimer ending;
    {
        SettingsStore store(dir.path());
        store.SaveSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"4"_s);
        const QByteArray fresh = "sync " + encoded(dir.filePath(u".Farbwacht.ini.new"_s));
        QTRY_VERIFY_WITH_TIMEOUT(disk.events().count(fresh) >= 9, 10000);
        disk.fail(0, 0, 0);
        ending.start();
    }
    QVERIFY2(ending.elapsed() < 1500, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(readFile(path), "[Status]\nIndex=4\n"_ba);
}

void TestHostileStore::foreignFileNearTheLimitIsNotGrownPastIt()
{
    // A file just under the size limit: a save that would take it past is not made, so that
    // the file stays readable (past the limit every later read and write would fail).
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Farbwacht.ini"_s);
    const QByteArray text = commentedUpTo(SettingsFile::kMaxSize - 7);
    writeFile(path, text);
    expectUnwritable(u"Farbwacht.ini"_s, u"Color/Color=16777215"_s);
    {
        SettingsStore store(dir.path(), patientWaits());
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s), u"4"_s);
        store.SaveSetting(u"Farbwacht"_s, u"Color"_s, u"Color"_s, u"16777215"_s);
    }
    QCOMPARE(readFile(path), text);
    QCOMPARE(SettingsStore(dir.path()).GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, u"0"_s),
             u"4"_s);
}

FARBWACHT_TEST_ENTRY(tst_hostile_store, TestHostileStore, QCoreApplication)
#include "tst_hostile_store.moc"
