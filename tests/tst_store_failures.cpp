// A whole session with every menu entry, every dialog and a timed change, against settings
// folders that cannot be written: the program starts, uses what it can read, keeps what is
// chosen for the session, and shows no error. Run in the sanitizer build, the same session
// is the leak check.
#include "autochange/auto_change_dialog.h"
#include "settings_files.h"
#include "window_fixture.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Closes the next modal window with the button named, once it is open.
void pressInNextModal(const QString &button)
{
    answerNextModal<QDialog>([button](QDialog *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && button.isEmpty())
            box->accept();
        else if (auto *push = modal->findChild<QPushButton *>(button))
            push->click();
        else
            QTest::qFail(qPrintable(u"the dialog has no button "_s + button), __FILE__, __LINE__);
    });
}

constexpr auto kStored = "[Status]\nIndex=4\nBildpunktanzeige=False\n";

} // namespace

class TestStoreFailures : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(StoreFailures::Expected); }
    void cleanup();
    void sessionRunsOnAnUnwritableStore_data();
    void sessionRunsOnAnUnwritableStore();

private:
    void unmount();
    QString m_mounted;
};

void TestStoreFailures::cleanup()
{
    unmount();
}

void TestStoreFailures::unmount()
{
    if (!m_mounted.isEmpty())
        run(u"umount"_s, {u"-l"_s, m_mounted});
    m_mounted.clear();
}

void TestStoreFailures::sessionRunsOnAnUnwritableStore_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("readable"); // the stored blue and display-off can be read
    QTest::newRow("writable, for the leak check") << u"plain"_s << true;
    QTest::newRow("a file where the folder should be") << u"file-for-folder"_s << false;
    QTest::newRow("a folder where the file should be") << u"folder-for-file"_s << false;
    QTest::newRow("read-only folder") << u"read-only"_s << true;
    QTest::newRow("full file system") << u"full"_s << true;
    QTest::newRow("FIFOs where the files should be") << u"fifos"_s << false;
    QTest::newRow("writers' lock kept by another process") << u"held-lock"_s << true;
}

void TestStoreFailures::sessionRunsOnAnUnwritableStore()
{
    QFETCH(QString, setup);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const auto unmountFirst = qScopeGuard([this] { unmount(); }); // before dir is removed
    QString folder = dir.filePath(u"farbwacht"_s);
    QDir().mkpath(folder);

    if (setup == "file-for-folder"_L1) {
        QDir(folder).removeRecursively();
        writeFile(folder, "a file");
    } else if (setup == "folder-for-file"_L1) {
        QDir(folder).mkpath(u"Farbwacht.ini"_s);
        QDir(folder).mkpath(u"Duded.ini"_s);
    } else if (setup == "read-only"_L1 || setup == "full"_L1) {
        // A small file system of our own: root can mount one; as root, file modes would
        // not stop a write.
        if (::geteuid() != 0 || !run(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s,
                                                   u"tmpfs"_s, folder}))
            QSKIP("needs root to mount a file system");
        m_mounted = folder;
        writeFile(folder + "/Farbwacht.ini"_L1, kStored);
        if (setup == "read-only"_L1) {
            QVERIFY(run(u"mount"_s, {u"-o"_s, u"remount,ro"_s, folder}));
        } else {
            run(u"dd"_s, {u"if=/dev/zero"_s, u"of="_s + folder + u"/filler"_s, u"bs=4k"_s});
            QVERIFY(!run(u"dd"_s, {u"if=/dev/zero"_s, u"of="_s + folder + u"/more"_s,
                                   u"bs=4k"_s, u"count=1"_s}));
        }
    } else if (setup == "fifos"_L1) {
        for (const char *name : {"/Farbwacht.ini", "/Duded.ini"})
            QCOMPARE(::mkfifo(QFile::encodeName(folder + QLatin1StringView(name)).constData(), 0600), 0);
    } else {
        writeFile(folder + "/Farbwacht.ini"_L1, kStored);
    }
    std::shared_ptr<void> lockHolder;
    if (setup == "held-lock"_L1)
        lockHolder = holdWritersLock(folder, LOCK_EX);

    // However the store fails, the calls do not keep waiting for their bound: a held lock
    // costs the first save its wait, and the other dozen calls none. The bounds are made so
    // long that four of them are more than the session takes on a loaded machine (about 3 s
    // at a load of 16), where a store that kept waiting would take ten or more.
    constexpr std::chrono::milliseconds bound{2000};
    SettingsStore::Waits waits;
    waits.read = bound;
    waits.save = bound;
    QElapsedTimer session;
    session.start();
    SettingsStore store(folder, waits);
    TestWindow window(store);
    window.setGeometry(0, 0, 800, 600);
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // What can be read is used.
    QCOMPARE(window.BackColor(), readable ? QColor(Qt::blue) : QColor(Qt::white));
    QCOMPARE(window.Bildpunktanzeige->isChecked(), !readable);

    // Every entry works for the session, and what is chosen is kept in it.
    const QList<std::pair<int, QColor>> colours{{0, Qt::white}, {1, Qt::black}, {3, Qt::red},
                                                {4, Qt::blue},  {5, Qt::green}};
    for (const auto &[index, colour] : colours) {
        window.ColorIndex[std::size_t(index)]->trigger();
        QCOMPARE(window.BackColor(), colour);
        QCOMPARE(store.GetSetting(u"Farbwacht"_s, u"Status"_s, u"Index"_s, {}),
                 QString::number(index));
    }
    window.chooserAnswer = QColor(Qt::yellow);
    window.ColorIndex[6]->trigger();
    QCOMPARE(window.BackColor(), QColor(Qt::yellow));
    window.ColorIndex[6]->trigger(); // opens on the colour kept for the session
    QCOMPARE(window.chooserOpenedWith.last(), QColor(Qt::yellow));

    window.Testbild->trigger();
    QVERIFY(window.ImageTestBild->isVisible());
    window.Bildpunktanzeige->trigger();
    window.Bildpunktanzeige->trigger();
    QCOMPARE(window.Bildpunktanzeige->isChecked(), !readable);

    window.dialogAnswer = nullptr; // the real dialog, left with Start
    pressInNextModal(u"cmd_Start"_s);
    window.AUTO_Wechsel->trigger();
    QVERIFY(window.Timer_Auto->isActive());
    window.clock = 500;
    window.changeTick();
    QCOMPARE(window.BackColor(), QColor(Qt::white));
    window.AUTO_Wechsel->trigger();
    QVERIFY(!window.Timer_Auto->isActive());

    pressInNextModal(u"cmd_Ende"_s);
    window.AUTO_Wechsel->trigger();
    QVERIFY(!window.Timer_Auto->isActive());

    pressInNextModal(QString());
    window.CopyrightInfo->trigger();

    // No error was shown at any point: nothing but the window is left on the screen.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(top == &window || !top->isVisible(), top->metaObject()->className());

    window.Ende->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY2(session.elapsed() < 4 * bound.count(),
             qPrintable(QString::number(session.elapsed())));
    // The lock's holder goes before the store ends, which then writes what the lock held
    // back: nothing of the store still writes into the folder when it is removed.
    lockHolder.reset();

    // The mounted stores really took no write: the file is as it was.
    if (!m_mounted.isEmpty()) {
        QFile stored(folder + "/Farbwacht.ini"_L1);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray(kStored));
    }
}

FARBWACHT_TEST_ENTRY(tst_store_failures, TestStoreFailures, QApplication)
#include "tst_store_failures.moc"
