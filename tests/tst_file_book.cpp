/*
 * Tests the bookkeeping of one settings file: when its values are to be written or synced, how
 * failures are retried and which value a reader sees. A row is a list of step names that Player
 * turns into calls on the book, followed by one line of text describing the state it must end in.
 * No file or thread is involved and time moves only when a test moves it, so pauses of many
 * seconds cost nothing. Started reads are kept between steps, which lets a row place a write in
 * the middle of a read.
 */
#include "settings/file_book.h"
#include "strict_warnings.h"
#include "test_program.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Sync = SettingsSync;

namespace {

// Section S, key k. Both parts have one letter, and the write step relies on that when it cuts off
// the first two characters.
const QString kAddress = u"S/k"_s;

// Plays steps on one file's book, as the store's threads would, on a clock of its own.
// Steps: "save Now|Soon|Replay" (the value "v" and its generation), "answer" (a caller got
// an answer), "read" (whole), "read begins" / "read ends" (with other steps between), "read
// fails" (the system gave an error),
// "write" (the file replaced), "write held" (the file held the values already), "flush write"
// (while the store closes), "fail" (the write failed), "sync", "wait MS".
struct Player
{
    // An empty path makes a book that lives in memory alone. The 1000 ms is the interval that the
    // "+1000" and "wait 1000" of the rows refer to.
    explicit Player(QByteArray path)
        : book(std::move(path), 1000ms)
    {
    }

    void play(const QString &step)
    {
        if (step.startsWith("save "_L1)) {
            const QString kind = step.sliced(5);
            const Sync sync = kind == "Now"_L1 ? Sync::Now
                              : kind == "Soon"_L1 ? Sync::Soon
                                                  : Sync::Replay;
            // Counted up before use, so the first save is generation 1 with the value v1. The
            // number in an expected "k=v3" therefore says which save won.
            ++generation;
            book.save(kAddress, u"v%1"_s.arg(generation), generation, sync);
        } else if (step == "answer"_L1) {
            book.answeredUnread();
        } else if (step == "read"_L1) {
            play(u"read begins"_s);
            play(u"read ends"_s);
        } else if (step == "read begins"_L1) {
            book.askRead();
            // Kept in a member because "read ends" may come several steps later. The book needs
            // this start to see that a write happened after the read began.
            read = book.startRead();
        } else if (step == "read fails"_L1) {
            book.askRead();
            book.readFailed(book.startRead(), now);
        } else if (step == "read ends"_L1) {
            // The file's content is "old" for each read, whatever was written before. A result of
            // k=old thus shows that the value came from a read and not from a save.
            IniText::Values values = IniText::parse("[S]\nk=old\n");
            // The result adds to told when those who got an early answer have to hear of the
            // stored values; a write can add to it as well.
            told += book.readDone(read, values);
        } else if (step == "write"_L1 || step == "write held"_L1 || step == "flush write"_L1) {
            const FileBook::Write write = book.startWrite(step == "flush write"_L1);
            // Builds the file's text and parses it again, so the book gets its values back in the
            // form a real file would give: "S/k" with v1 becomes "k=v1" under [S].
            QByteArray text = "[S]\n";
            for (const auto &[address, value] : write.values)
                text += address.sliced(2).toUtf8() + '=' + value.toUtf8() + '\n';
            IniText::Values values = IniText::parse(text);
            // "target" is the name the following sync must be given back. The flag after it is
            // false when the file held the values already, so nothing was replaced and no new wait
            // begins.
            told += book.writeDone(write, values, "target", step != "write held"_L1, now);
        } else if (step == "fail"_L1) {
            book.writeFailed(now);
        } else if (step == "sync"_L1) {
            const FileBook::SyncJob job = book.startSync();
            // A failed check leaves only play(), not the test that called it. That is why steps()
            // looks at currentTestFailed() after each step.
            QCOMPARE(job.target, "target"_ba);
            book.syncDone(job.covered);
        } else if (step.startsWith("wait "_L1)) {
            // Only the clock moves; nothing is triggered by itself. What has become due shows up
            // when the state is asked for.
            now += std::chrono::milliseconds(step.sliced(5).toInt());
        } else {
            QFAIL(qPrintable(u"unknown step: "_s + step));
        }
    }

    // What the writer would do next and what the program sees, e.g. "later +1000; k=v1".
    QString state() const
    {
        FileBook::Clock::time_point wake;
        const FileBook::Due due = book.due(now, false, wake);
        // Indexed by the value of Due, so the order must match that enum: write, sync, later,
        // nothing.
        static const char *const names[] = {"write", "sync", "later", "nothing"};
        QString text = QString::fromLatin1(names[int(due)]);
        if (due == FileBook::Due::Later)
            text += u" +%1"_s.arg(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count());
        text += u"; k="_s + book.value(kAddress).value_or(u"none"_s);
        // savedOrFailing() also answers true while writes fail, so failing() has to be ruled out
        // before claiming the value is on the disk. Generation 0 means that nothing was saved yet.
        if (generation > 0 && book.savedOrFailing(generation) && !book.failing())
            text += u"; on disk"_s;
        if (book.failing())
            text += u"; failing"_s;
        if (book.readUnanswered())
            text += u"; read asked"_s;
        if (const auto retry = book.readRetry())
            text += u"; read again +%1"_s.arg(
                std::chrono::duration_cast<std::chrono::milliseconds>(*retry - now).count());
        // A second telling would read "told 2 times" and break the row, so the expected "told"
        // also means exactly once.
        if (told == 1)
            text += u"; told"_s;
        else if (told > 1)
            text += u"; told %1 times"_s.arg(told);
        return text;
    }

    FileBook book;
    FileBook::Clock::time_point now{};
    quint64 generation = 0;
    FileBook::ReadStart read{};
    int told = 0;
};

} // namespace

class TestFileBook : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void steps_data();
    void steps();
    void retriesWaitLongerUpToHalfAMinute();
    void flushingSyncsAtOnce();
};

void TestFileBook::steps_data()
{
    QTest::addColumn<bool>("memoryOnly");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");

    const auto row = [](const char *name, const QStringList &steps, const QString &state,
                        bool memoryOnly = false) {
        QTest::newRow(name) << memoryOnly << steps << state;
    };
    // Saves and writes.
    row("saved Now: a write is due", {u"save Now"_s}, u"write; k=v1"_s);
    row("saved Now, written: on the disk", {u"save Now"_s, u"write"_s},
        u"nothing; k=v1; on disk"_s);
    // Written is not yet synced, so "on disk" is missing here, unlike after a Now save, whose
    // write includes the sync.
    row("saved Soon, written: a sync within a second", {u"save Soon"_s, u"write"_s},
        u"later +1000; k=v1"_s);
    row("saved Soon, a second later: the sync is due",
        {u"save Soon"_s, u"write"_s, u"wait 1000"_s}, u"sync; k=v1"_s);
    row("saved Soon, synced", {u"save Soon"_s, u"write"_s, u"wait 1000"_s, u"sync"_s},
        u"nothing; k=v1; on disk"_s);
    row("saved Soon, written while closing: synced with the write",
        {u"save Soon"_s, u"flush write"_s}, u"nothing; k=v1; on disk"_s);
    row("the file held the value already", {u"save Now"_s, u"write held"_s},
        u"nothing; k=v1; on disk"_s);
    // The file holds v2 already, but the replace that put v1 there is still waiting for its sync.
    // Now promises the disk, so that sync cannot wait out its second.
    row("a Now value the file held, a Soon replace unsynced: the sync is due at once",
        {u"save Soon"_s, u"write"_s, u"save Now"_s, u"write held"_s}, u"sync; k=v2"_s);
    row("two values saved before a write go in one",
        {u"save Now"_s, u"save Now"_s, u"write"_s}, u"nothing; k=v2; on disk"_s);
    // Soon values replace the file at most once a second; Now values at once.
    row("a Soon value a second after the last replace",
        {u"save Soon"_s, u"write"_s, u"save Soon"_s}, u"later +1000; k=v2"_s);
    // v2 and v3 both wait for the second to pass, and v3 alone is written. The first replace's
    // sync is due at the same moment, and the write comes first.
    row("the second is over: the newest Soon value is written",
        {u"save Soon"_s, u"write"_s, u"save Soon"_s, u"save Soon"_s, u"wait 1000"_s},
        u"write; k=v3"_s);
    row("a Now value after a Soon replace is written at once",
        {u"save Soon"_s, u"write"_s, u"save Soon"_s, u"save Now"_s}, u"write; k=v3"_s);
    // v1 is written at 0 and v2 at 1000, while v3 may not be written before 2000. The sync due
    // since the first replace is not put off by the second, otherwise steady saving could delay it
    // without end.
    row("a replace waiting for its sync is synced while newer values wait",
        {u"save Soon"_s, u"write"_s, u"wait 1000"_s, u"save Soon"_s, u"write"_s, u"save Soon"_s},
        u"sync; k=v3"_s);
    row("a file that held the Soon value already holds nothing back",
        {u"save Soon"_s, u"write held"_s, u"save Soon"_s}, u"write; k=v2"_s);
    // Failures: per file, retried after a pause, and callers do not wait meanwhile.
    row("a failed write: retried after 10 ms", {u"save Now"_s, u"fail"_s},
        u"later +10; k=v1; failing"_s);
    row("failed twice: 20 ms", {u"save Now"_s, u"fail"_s, u"wait 10"_s, u"fail"_s},
        u"later +20; k=v1; failing"_s);
    row("the pause is over: written",
        {u"save Now"_s, u"fail"_s, u"wait 10"_s, u"fail"_s, u"wait 20"_s, u"write"_s},
        u"nothing; k=v1; on disk"_s);
    // Reads.
    row("never read: nothing known", {}, u"nothing; k=none"_s);
    row("read", {u"read"_s}, u"nothing; k=old"_s);
    row("a read asked and not answered", {u"read begins"_s}, u"nothing; k=none; read asked"_s);
    // The read ends with k=old, but it began before v1 was written. Taking its values would bring
    // back what the write replaced.
    row("a read begun before a write is older than it",
        {u"read begins"_s, u"save Now"_s, u"write"_s, u"read ends"_s},
        u"nothing; k=v1; on disk"_s);
    row("a saved value comes before the file's", {u"read"_s, u"save Soon"_s},
        u"write; k=v1"_s);
    // A read that failed is no read: the file stays unread, and is read again after a pause.
    row("a failed first read: read again after 10 ms", {u"answer"_s, u"read fails"_s},
        u"nothing; k=none; read again +10"_s);
    row("failed twice: 20 ms", {u"read fails"_s, u"wait 10"_s, u"read fails"_s},
        u"nothing; k=none; read again +20"_s);
    row("a failed first read, then a read: told",
        {u"answer"_s, u"read fails"_s, u"wait 10"_s, u"read"_s}, u"nothing; k=old; told"_s);
    // A failed read leaves the file as unread as before, so the replayed value has nothing to rest
    // on, and the retry stays planned.
    row("replayed after a failed first read: dropped", {u"read fails"_s, u"save Replay"_s},
        u"nothing; k=none; read again +10"_s);
    // No "read again" appears here: after one good read a failure neither clears the known values
    // nor plans a retry.
    row("a failed read after a good one: the last values serve",
        {u"read"_s, u"read fails"_s}, u"nothing; k=old"_s);
    row("a write is a first read after a failed one",
        {u"answer"_s, u"read fails"_s, u"save Now"_s, u"write"_s},
        u"nothing; k=v1; on disk; told"_s);
    // A value that only repeats a read is dropped where the file was never read.
    row("replayed before the first read: dropped", {u"save Replay"_s}, u"nothing; k=none"_s);
    row("replayed after the first read: kept", {u"read"_s, u"save Replay"_s},
        u"write; k=v1"_s);
    // Without a file no read will ever come, so waiting for one would lose the value. Nothing is
    // written and "on disk" is not claimed.
    row("replayed in a store without a folder: kept in memory", {u"save Replay"_s},
        u"nothing; k=v1"_s,
        true);
    // Whoever got an answer before the first read is told when the stored values come.
    row("answered before the first read: told", {u"answer"_s, u"read"_s},
        u"nothing; k=old; told"_s);
    row("answered after the first read: nothing to tell", {u"read"_s, u"answer"_s, u"read"_s},
        u"nothing; k=old"_s);
    row("a write is a first read too", {u"answer"_s, u"save Now"_s, u"write"_s},
        u"nothing; k=v1; on disk; told"_s);
    // The write counts as the first read and tells once. The older read that ends afterwards must
    // not tell again.
    row("a read older than a write tells nothing twice",
        {u"answer"_s, u"read begins"_s, u"save Now"_s, u"write"_s, u"read ends"_s},
        u"nothing; k=v1; on disk; told"_s);
}

void TestFileBook::steps()
{
    QFETCH(bool, memoryOnly);
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    // The path is a label for the book; nothing is opened under it.
    Player player(memoryOnly ? QByteArray() : "folder/Test.ini"_ba);
    for (const QString &step : steps) {
        player.play(step);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(player.state(), state);
}

void TestFileBook::retriesWaitLongerUpToHalfAMinute()
{
    Player player("folder/Test.ini"_ba);
    player.play(u"save Now"_s);
    QList<qint64> pauses;
    // Fourteen failures reach past the point where doubling stops: the twelfth pause is 10 x 2^11
    // = 20480 ms, and the next would be 40960, which is cut to 30000. The last entry shows that it
    // stays there.
    for (int failure = 0; failure < 14; ++failure) {
        player.play(u"fail"_s);
        FileBook::Clock::time_point wake;
        QCOMPARE(player.book.due(player.now, false, wake), FileBook::Due::Later);
        pauses << std::chrono::duration_cast<std::chrono::milliseconds>(wake - player.now).count();
        // Jumps to the moment the retry is due, so each failure follows its full pause and the
        // next is measured from there.
        player.now = wake;
    }
    QCOMPARE(pauses, (QList<qint64>{10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240,
                                    20480, 30000, 30000}));
    QCOMPARE(player.book.attempts(), quint64(14));
    // A flush tries again at once; a success starts the pauses over.
    player.book.retryNow();
    player.play(u"write"_s);
    player.play(u"save Now"_s);
    player.play(u"fail"_s);
    // Ten milliseconds again and not 30000: the successful write cleared the count of failures. v2
    // is the value of the second save.
    QCOMPARE(player.state(), u"later +10; k=v2; failing"_s);
}

void TestFileBook::flushingSyncsAtOnce()
{
    Player player("folder/Test.ini"_ba);
    player.play(u"save Soon"_s);
    player.play(u"write"_s);
    FileBook::Clock::time_point wake;
    QCOMPARE(player.book.due(player.now, false, wake), FileBook::Due::Later);
    // The same book at the same time gives another answer: with the flush flag set, the sync does
    // not wait for the 1000 ms still left.
    QCOMPARE(player.book.due(player.now, true, wake), FileBook::Due::Sync);
}

FARBWACHT_TEST_ENTRY(tst_file_book, TestFileBook, QCoreApplication)
#include "tst_file_book.moc"
