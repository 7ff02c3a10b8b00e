/*
 * Lets two processes work on one SQLite file at the same time and checks that no call fails and
 * that the table ends with writes the two sides really made last. The parent starts its own
 * executable again as the child, waits for its "ready", sends "go", and both run work() for the
 * same span. The child returns its Outcome as a JSON file, since its standard output carries the
 * handshake. The parent then reads the table through a separate connection and compares it with
 * both outcomes.
 */
#include "hptest.h"

#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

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

// Passes over every key with add (new), add (existing), set, remove in turn,
// for the given time; then one last pass of add, so that every key ends with
// a known write.
Outcome work(const QString& side, qint64 ms)
{
    KLocalStorage* store = KLocalStorage::instance();
    const QStringList keys = keysOf(side);
    Outcome outcome;
    // One pass applies one operation to each key of this side. The pass number goes into value and
    // stamp, so a write can be traced to its side and pass: in pass 6 the parent sets "parent pass
    // 6" with stamp 6.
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
            // This holds for shared keys too: a set or remove must answer true even when the other
            // side has removed the key a moment earlier.
            if (!ok)
                outcome.wrong << QStringLiteral("%1 %2 in pass %3 answered false").arg(names[op], key).arg(n);
            if (op < 3)
                outcome.last[key.toLower()] = QStringList{value, stamp};
            else
                outcome.last.remove(key.toLower());
            // The other side may change a shared key between the write and a read, so no value
            // could be expected there.
            if (!isOwn(key))
                continue;
            // The marker shows whether get wrote to its arguments. After a remove, get must still
            // answer true and leave both texts empty, which is the default pair used for expected
            // below.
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
    // n % 4 picks add, add, set, remove in turn. The time is looked at only between passes, so a
    // pass that has begun covers all the keys.
    for (; timer.elapsed() < ms; ++n)
        pass(n, n % 4);
    // The loop can stop right after a remove, when last holds no keys. If pass 7 was the final
    // one, pass 8 adds every key again and gives the parent something to compare.
    pass(n, 0);
    return outcome;
}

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
    void twoWritersOneFile();

private:
    void runChild();
};

void tst_SharedProfile::runChild()
{
    QVERIFY(KDB::instance()->open(qEnvironmentVariable("HP_SHARED_DB")));
    QVERIFY(KLocalStorage::instance()->ensureTable());
    std::printf("ready\n");
    // Output to a pipe is held back until the buffer fills. Without the flush the child would wait
    // for "go" while the parent still waited for "ready".
    std::fflush(stdout);
    char line[16] = {};
    // Blocks until the parent writes its line. If the parent ends first, the pipe closes and fgets
    // returns null, so the child does not hang.
    QVERIFY2(std::fgets(line, sizeof line, stdin), "no start signal from the parent");
    const Outcome outcome = work(QStringLiteral("child"), WorkMs);
    KDB::instance()->close();
    QFile result(qEnvironmentVariable("HP_SHARED_RESULT"));
    QVERIFY(result.open(QIODevice::WriteOnly));
    result.write(QJsonDocument(outcome.toJson()).toJson());
}

void tst_SharedProfile::twoWritersOneFile()
{
    // The child is started with the name of this same test function, so without this branch it
    // would start a child of its own in turn.
    if (hptest::isChild()) {
        runChild();
        return;
    }
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/shared-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("homepage.db"));
    const QString resultPath = dir.filePath(QStringLiteral("child.json"));
    QVERIFY(KDB::instance()->open(path));
    QVERIFY(KLocalStorage::instance()->ensureTable());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HP_TEST_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HP_SHARED_DB"), path);
    env.insert(QStringLiteral("HP_SHARED_RESULT"), resultPath);
    child.setProcessEnvironment(env);
    // Only standard error goes straight through. Standard output stays readable here, for the
    // handshake and as the text of failure messages.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QByteArray childOutput;
    // The word can arrive in pieces or behind other output, so the output is gathered until it
    // appears. The loop gives up when nothing new comes for 30 seconds or the child has ended.
    while (!childOutput.contains("ready\n") && child.waitForReadyRead(30000))
        childOutput += child.readAllStandardOutput();
    QVERIFY2(childOutput.contains("ready\n"), childOutput.constData());

    child.write("go\n");
    child.waitForBytesWritten();
    const Outcome mine = work(QStringLiteral("parent"), WorkMs);
    QVERIFY2(child.waitForFinished(120000), "the child did not finish");
    childOutput += child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, childOutput.constData());
    QFile resultFile(resultPath);
    QVERIFY2(resultFile.open(QIODevice::ReadOnly), childOutput.constData());
    const Outcome theirs = Outcome::fromJson(QJsonDocument::fromJson(resultFile.readAll()).object());
    KDB::instance()->close();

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
            // Only own keys have a known final value. The last writes to shared keys come from two
            // processes, and nothing here tells which came later.
            if (isOwn(it.key()))
                expected.insert(it.key(), it.value());
        }
    }
    for (int i = 0; i < SharedKeys; ++i) {
        const QString key = QStringLiteral("shared-%1").arg(i);
        const QStringList got = table.value(key);
        // Value and stamp are compared as a pair, so a row with the value of one side and the
        // stamp of the other matches neither and fails.
        QVERIFY2(got == mine.last.value(key) || got == theirs.last.value(key),
                 qPrintable(QStringLiteral("%1 holds %2, neither side's last write (%3, %4)")
                                .arg(key, got.join('/'), mine.last.value(key).join('/'),
                                     theirs.last.value(key).join('/'))));
        // The accepted pair joins the expected map, so that the last comparison covers the whole
        // table: a row too many, a lost own key or a <twice> entry fails there.
        expected.insert(key, got);
    }
    QCOMPARE(table, expected);
}

HP_TEST_MAIN(tst_SharedProfile)
#include "tst_sharedprofile.moc"
