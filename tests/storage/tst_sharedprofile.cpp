#include "hptest.h"

#include "klogcapture.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;

// Two copies of the suite on one profile: two processes change one
// homepage.db at the same time.
namespace {
// Each side works on 10 keys, and the table ends with 15: 5 shared, 5 of the parent and 5 of the
// child.
constexpr int SharedKeys = 5;
constexpr int OwnKeys = 5;
// Long enough for the two sides to meet many times over.
constexpr qint64 WorkMs = 4000;

// What one side did: calls that answered wrongly, and the last value and
// stamp it wrote under each key.
struct Outcome
{
    int calls = 0;
    QStringList wrong;
    // Filed under the lower-case key, so that the child's SHARED-0 and the parent's shared-0 can
    // be looked up under one name.
    QMap<QString, QStringList> last;

    QJsonObject toJson() const
    {
        QJsonObject lastWrites;
        for (auto it = last.begin(); it != last.end(); ++it)
            lastWrites.insert(it.key(), QJsonArray::fromStringList(it.value()));
        return {{"calls", calls}, {"wrong", QJsonArray::fromStringList(wrong)}, {"last", lastWrites}};
    }
    // Reads back what toJson wrote. Missing members become zero or empty, so an unreadable result
    // gives calls == 0, which the parent checks before it looks at the rest.
    static Outcome fromJson(const QJsonObject& o)
    {
        Outcome r;
        r.calls = o.value("calls").toInt();
        for (const QJsonValue& v : o.value("wrong").toArray())
            r.wrong << v.toString();
        const QJsonObject lastWrites = o.value("last").toObject();
        for (auto it = lastWrites.begin(); it != lastWrites.end(); ++it) {
            QStringList pair;
            for (const QJsonValue& v : it.value().toArray())
                pair << v.toString();
            r.last.insert(it.key(), pair);
        }
        return r;
    }
};

// Shared keys are written by both sides (the child in capitals, which names
// the same entries); own keys by one side only, which can read them back.
QStringList keysOf(const QString& side)
{
    QStringList keys;
    for (int i = 0; i < SharedKeys; ++i)
        keys << (side == QLatin1String("child") ? QStringLiteral("SHARED-%1") : QStringLiteral("shared-%1")).arg(i);
    for (int i = 0; i < OwnKeys; ++i)
        keys << QStringLiteral("%1-%2").arg(side).arg(i);
    return keys;
}

bool isOwn(const QString& key)
{
    // Case does not count, because the child writes its shared keys in capitals: SHARED-0 is
    // shared, child-0 is its own.
    return !key.startsWith(QLatin1String("shared-"), Qt::CaseInsensitive);
}

// How one side calls: a pause after each change, and whether it reads its
// own keys back.
struct Pace
{
    int pauseMs = 0;
    bool reads = true;
};

// Passes over every key with add (new), add (existing), set, remove in turn,
// for the given time; then one last pass of add, so that every key ends with
// a known write.
Outcome work(const QString& side, qint64 ms, Pace pace)
{
    KLocalStorage* store = KLocalStorage::instance();
    const QStringList keys = keysOf(side);
    Outcome outcome;
    auto pass = [&](int n, int op) {
        for (const QString& key : keys) {
            const QString value = QStringLiteral("%1 pass %2").arg(side).arg(n);
            const QString stamp = QString::number(n);
            const char* names[] = {"add", "add", "set", "remove"};
            bool ok = false;
            if (op < 2)
                ok = store->add(key, value, stamp);
            else if (op == 2)
                ok = store->set(key, value, stamp);
            else
                ok = store->remove(key);
            ++outcome.calls;
            if (!ok)
                outcome.wrong << QStringLiteral("%1 %2 in pass %3 answered false").arg(names[op], key).arg(n);
            if (op < 3)
                outcome.last[key.toLower()] = QStringList{value, stamp};
            else
                outcome.last.remove(key.toLower());
            if (pace.pauseMs)
                QThread::msleep(ulong(pace.pauseMs));
            if (!pace.reads || !isOwn(key))
                continue;
            QString gotValue = QStringLiteral("<untouched>"), gotStamp;
            ++outcome.calls;
            if (!store->get(key, gotValue, gotStamp))
                outcome.wrong << QStringLiteral("get %1 in pass %2 answered false").arg(key).arg(n);
            const QStringList expected = outcome.last.value(key.toLower(), QStringList{QString(), QString()});
            if (QStringList{gotValue, gotStamp} != expected)
                outcome.wrong << QStringLiteral("get %1 in pass %2 gave %3 for %4")
                                     .arg(key)
                                     .arg(n)
                                     .arg(QStringList{gotValue, gotStamp}.join('/'), expected.join('/'));
        }
    };
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    for (; timer.elapsed() < ms; ++n)
        pass(n, n % 4);
    pass(n, 0);
    return outcome;
}

// Each look of this process for a lock comes just as another process begins
// a commit, so that it fails, unless that process has let go of the store
// for a while: the worst a machine too busy to run this one in the writer's
// short breaks can do. A commit holds a write lock on SQLite's pending byte,
// a write transaction a lock on the byte after it. The file is only asked,
// never locked.
class LateLooks
{
public:
    explicit LateLooks(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
        , m_previous(KDB::instance()->setSleeper([this](KDB::Wait why, microseconds length) {
            std::this_thread::sleep_for(length);
            if (why == KDB::Wait::ForLock)
                lookLate();
        }))
    {
    }
    // Closing a descriptor of the file lets go of every lock this process
    // holds on it, SQLite's too: only once the store is closed.
    ~LateLooks()
    {
        KDB::instance()->setSleeper(m_previous);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY(LateLooks)

    bool isValid() const { return m_fd >= 0; }

private:
    static constexpr off_t PendingByte = 0x40000000;

    // The type of the first lock that another process holds on the bytes.
    short heldOn(off_t start, off_t length) const
    {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        return ::fcntl(m_fd, F_GETLK, &lock) == 0 ? lock.l_type : short(F_UNLCK);
    }

    void lookLate() const
    {
        QElapsedTimer waited, free;
        waited.start();
        bool committed = heldOn(PendingByte, 1) == F_WRLCK;
        while (!waited.hasExpired(100)) {
            const bool committing = heldOn(PendingByte, 1) == F_WRLCK;
            if (committing && !committed)
                return;
            committed = committing;
            if (heldOn(PendingByte, 2) != F_UNLCK)
                free.invalidate();
            else if (!free.isValid())
                free.start();
            else if (free.hasExpired(2))
                return;
            std::this_thread::sleep_for(microseconds(20));
        }
    }

    const int m_fd;
    const KDB::Sleeper m_previous;
};

// key (lower case) -> value, stamp, as a separate connection reads the table.
QMap<QString, QStringList> readTable(const QString& path)
{
    QMap<QString, QStringList> entries;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT key, value, stamp FROM localstorage_hex", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            // The value column holds the UTF-8 bytes of the text as hex digits, while key and
            // stamp are read as plain text.
            const QByteArray hex(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            const QString stamp = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            // Two rows whose keys differ only in case would fall together in the map. The marked
            // extra entry keeps that visible, since the expected map has no such key.
            if (entries.contains(key.toLower()))
                entries.insert(key.toLower() + QStringLiteral(" <twice>"), {});
            entries.insert(key.toLower(), {QString::fromUtf8(QByteArray::fromHex(hex)), stamp});
        }
    } else {
        // A failed open or query must not look like an empty table.
        entries.insert(QStringLiteral("<no table>"), {});
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return entries;
}
} // namespace

class tst_SharedProfile : public QObject
{
    Q_OBJECT

private slots:
    void twoWritersOneFile_data();
    void twoWritersOneFile();

    void turnHeldElsewhere_data();
    void turnHeldElsewhere();

private:
    void runChild(Pace pace);
    bool startChild(QProcess& child, const QString& path, const QString& resultPath = QString());
};

// The test itself, in the same row, as the other process; answers once it
// printed "ready".
bool tst_SharedProfile::startChild(QProcess& child, const QString& path, const QString& resultPath)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HP_TEST_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HP_SHARED_DB"), path);
    env.insert(QStringLiteral("HP_SHARED_RESULT"), resultPath);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                             QLatin1String(QTest::currentDataTag()))});
    if (!child.waitForStarted()) {
        qWarning("the child did not start: %s", qPrintable(child.errorString()));
        return false;
    }
    QByteArray output;
    while (!output.contains("ready\n") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    if (!output.contains("ready\n"))
        qWarning("the child is not ready: %s", output.constData());
    return output.contains("ready\n");
}

void tst_SharedProfile::twoWritersOneFile_data()
{
    QTest::addColumn<int>("parentPauseMs");
    QTest::addColumn<bool>("lateLooks");
    QTest::addColumn<int>("childPauseMs");
    QTest::addColumn<bool>("childReads");

    QTest::newRow("both-busy") << 0 << false << 0 << true;
    // The child writes without a breath; this side calls now and then and
    // looks for the lock just when the child holds it.
    QTest::newRow("one-never-pauses") << 10 << true << 0 << false;
}

void tst_SharedProfile::runChild(Pace pace)
{
    QVERIFY(KDB::instance()->open(qEnvironmentVariable("HP_SHARED_DB")));
    QVERIFY(KLocalStorage::instance()->ensureTable());
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16] = {};
    QVERIFY2(std::fgets(line, sizeof line, stdin), "no start signal from the parent");
    const Outcome outcome = work(QStringLiteral("child"), WorkMs, pace);
    KDB::instance()->close();
    QFile result(qEnvironmentVariable("HP_SHARED_RESULT"));
    QVERIFY(result.open(QIODevice::WriteOnly));
    result.write(QJsonDocument(outcome.toJson()).toJson());
}

void tst_SharedProfile::twoWritersOneFile()
{
    QFETCH(int, parentPauseMs);
    QFETCH(bool, lateLooks);
    QFETCH(int, childPauseMs);
    QFETCH(bool, childReads);

    if (hptest::isChild()) {
        runChild({childPauseMs, childReads});
        return;
    }
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/shared-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("homepage.db"));
    const QString resultPath = dir.filePath(QStringLiteral("child.json"));
    QVERIFY(KDB::instance()->open(path));
    QVERIFY(KLocalStorage::instance()->ensureTable());
    std::unique_ptr<LateLooks> late;
    if (lateLooks) {
        late = std::make_unique<LateLooks>(path);
        QVERIFY(late->isValid());
    }

    QProcess child;
    QVERIFY(startChild(child, path, resultPath));
    QByteArray childOutput;

    child.write("go\n");
    child.waitForBytesWritten();
    const Outcome mine = work(QStringLiteral("parent"), WorkMs, {parentPauseMs, true});
    QVERIFY2(child.waitForFinished(120000), "the child did not finish");
    childOutput += child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, childOutput.constData());
    QFile resultFile(resultPath);
    QVERIFY2(resultFile.open(QIODevice::ReadOnly), childOutput.constData());
    const Outcome theirs = Outcome::fromJson(QJsonDocument::fromJson(resultFile.readAll()).object());
    KDB::instance()->close();
    late.reset();

    QVERIFY2(theirs.calls > 0, childOutput.constData());
    QVERIFY2(mine.wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 calls in this process: %3")
                                                  .arg(mine.wrong.size())
                                                  .arg(mine.calls)
                                                  .arg(mine.wrong.mid(0, 5).join("; "))));
    QVERIFY2(theirs.wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 calls in the child: %3")
                                                    .arg(theirs.wrong.size())
                                                    .arg(theirs.calls)
                                                    .arg(theirs.wrong.mid(0, 5).join("; "))));

    // Own keys end with their side's last write; a shared key with the last
    // write of one side or the other.
    const QMap<QString, QStringList> table = readTable(path);
    QMap<QString, QStringList> expected;
    for (const Outcome* o : {&mine, &theirs}) {
        for (auto it = o->last.begin(); it != o->last.end(); ++it) {
            if (isOwn(it.key()))
                expected.insert(it.key(), it.value());
        }
    }
    for (int i = 0; i < SharedKeys; ++i) {
        const QString key = QStringLiteral("shared-%1").arg(i);
        const QStringList got = table.value(key);
        QVERIFY2(got == mine.last.value(key) || got == theirs.last.value(key),
                 qPrintable(QStringLiteral("%1 holds %2, neither side's last write (%3, %4)")
                                .arg(key, got.join('/'), mine.last.value(key).join('/'),
                                     theirs.last.value(key).join('/'))));
        expected.insert(key, got);
    }
    QCOMPARE(table, expected);
}

void tst_SharedProfile::turnHeldElsewhere_data()
{
    QTest::addColumn<bool>("killHolder");

    // Longer than a call may wait: the call fails as for a lock held elsewhere.
    QTest::newRow("holder-stays") << false;
    // The system lets go of the turn with its holder; the file stays.
    QTest::newRow("holder-killed") << true;
}

// Another process holds the store's turn: reads go on, changes wait for it
// within their wait, and a holder that was killed keeps no one waiting.
void tst_SharedProfile::turnHeldElsewhere()
{
    QFETCH(bool, killHolder);

    if (hptest::isChild()) {
        const int fd = ::open(QFile::encodeName(KDB::turnPath(qEnvironmentVariable("HP_SHARED_DB"))).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        QVERIFY(std::fgets(line, sizeof line, stdin));
        return;
    }
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/turn-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("homepage.db"));
    KLocalStorage* store = KLocalStorage::instance();
    QVERIFY(KDB::instance()->open(path));
    QVERIFY(store->ensureTable());
    QVERIFY(store->add(QStringLiteral("key"), QStringLiteral("first"), QStringLiteral("1")));

    QProcess holder;
    QVERIFY(startChild(holder, path));
    if (killHolder) {
        holder.kill();
        QVERIFY(holder.waitForFinished());
    }
    KLogCapture log("homepage.db");
    int turnWaits = 0;
    const KDB::Sleeper previous = KDB::instance()->setSleeper([&](KDB::Wait why, microseconds length) {
        if (why == KDB::Wait::ForTurn)
            ++turnWaits;
        else if (why == KDB::Wait::BeforeRetry)
            log.note(QStringLiteral("<pause %1 ms>").arg(duration_cast<milliseconds>(length).count()));
    });

    QString value, stamp;
    const bool read = store->get(QStringLiteral("key"), value, stamp);
    const int readTurnWaits = turnWaits;
    const bool changed = store->set(QStringLiteral("key"), QStringLiteral("second"), QStringLiteral("2"));
    const int changeTurnWaits = turnWaits;
    const QStringList lines = log.takeLines();
    bool changedLater = false;
    if (!killHolder) {
        holder.write("done\n");
        holder.waitForFinished();
        changedLater = store->set(QStringLiteral("key"), QStringLiteral("second"), QStringLiteral("2"));
    }
    KDB::instance()->setSleeper(previous);

    QVERIFY2(read, qPrintable(log.text()));
    QCOMPARE(value, QStringLiteral("first"));
    QCOMPARE(readTurnWaits, 0);
    if (killHolder) {
        QVERIFY2(changed, qPrintable(lines.join('\n')));
        QCOMPARE(changeTurnWaits, 0);
        QCOMPARE(lines, QStringList());
    } else {
        QVERIFY(!changed);
        QVERIFY(changeTurnWaits > 0);
        const QString busyLine = QStringLiteral("KDB::_tryExecDML failed!, errCode=5, errMsg=SQLITE_BUSY[5]: "
                                                "another process waits for its turn at the store");
        QCOMPARE(lines, (QStringList{busyLine, QStringLiteral("<pause 50 ms>"), busyLine}));
        QVERIFY2(changedLater, qPrintable(log.text()));
    }
    QVERIFY(store->get(QStringLiteral("key"), value, stamp));
    QCOMPARE(value, QStringLiteral("second"));
    KDB::instance()->close();
    QVERIFY(QFile::exists(KDB::turnPath(path)));
}

HP_TEST_MAIN(tst_SharedProfile)
#include "tst_sharedprofile.moc"
