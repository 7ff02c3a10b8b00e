/*
 * Checks the records of files written to disk: what is stored for a path, which entries are
 * refused, how lists are ordered, and whether a file on disk still matches its record. Each test
 * gets a new database file through init(), with KLocalStorage's table beside the one under test,
 * and cleanup() closes the shared KDB before the folder is removed. Entries start from
 * templateAt(), go in through record() and come back through find() or list(). They are compared
 * as text made by describe(), so a mismatch prints all fields. peek() reads the file over its own
 * SQLite connection, independent of the classes under test.
 */
#include "hptest.h"

#include "klogcapture.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"
#include "storage/kwrittenfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

using Entry = KWrittenFiles::Entry;
using Kind = KWrittenFiles::Kind;

namespace {
QString kindName(Kind kind)
{
    return kind == Kind::Shortcut ? QStringLiteral("shortcut") : QStringLiteral("template");
}

// The texts go into one arg() call, which fills the placeholders in a single pass. With chained
// calls, a "%2" inside a name would itself be replaced by a later value. The time is shown as
// milliseconds since the epoch, so two entries that differ by one millisecond differ here.
QString describe(const Entry& e)
{
    return QStringLiteral("{%1, %2, %3, %4, %5, %6, %7}")
        .arg(e.path, e.md5, kindName(e.kind), e.wdid, e.name, e.category, QString::number(e.time.toMSecsSinceEpoch()));
}

QStringList describe(const QList<Entry>& entries)
{
    QStringList texts;
    for (const Entry& e : entries)
        texts << describe(e);
    return texts;
}

// Gives a missing record a text of its own, so tests compare presence and content in one step
// without dereferencing an empty optional.
QString describe(const std::optional<Entry>& e)
{
    return e ? describe(*e) : QStringLiteral("<none>");
}

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

const QString md5A = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString md5B = QStringLiteral("fedcba9876543210fedcba9876543210");

// A separate connection's look at one text of the file.
QByteArray peek(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    QByteArray result = "<error>";
    // Read-only, so looking at a missing file fails instead of creating it.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(s);
        // QByteArray copies the text here; SQLite's own buffer is gone after the finalize.
        result = rc == SQLITE_ROW ? QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                  : QByteArray("<none>");
    }
    // The statement goes first, because sqlite3_close() refuses a connection that still has one.
    // Both calls accept null, so the failure paths end here too.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}
} // namespace

// Lets QTest::addColumn() and QFETCH carry whole entries in the data tables.
Q_DECLARE_METATYPE(Entry)

class tst_KWrittenFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableBesideTheStore();
    void recordAndFind_data();
    void recordAndFind();
    void recordReplacesThePath();
    void pathsCompareExactly_data();
    void pathsCompareExactly();
    void refused_data();
    void refused();
    void forget();
    void listNewestFirst_data();
    void listNewestFirst();
    void unknownKindIsNotOurs();
    void isUnchangedOwnFile_data();
    void isUnchangedOwnFile();
    void persistsAcrossReopen();
    void closedStore();

private:
    bool openStore();
    Entry templateAt(const QString& path, const QString& md5 = md5A) const;
    KWrittenFiles* files() { return KWrittenFiles::instance(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_KWrittenFiles::init()
{
    // KDB is one instance for the whole program, so a database left open by an earlier test is
    // closed before the new path is opened.
    KDB::instance()->close();
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/written-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("homepage.db"));
    QVERIFY(openStore());
}

void tst_KWrittenFiles::cleanup()
{
    // Closed before the folder is deleted, so the database file is not removed while still in use.
    KDB::instance()->close();
    m_dir.reset();
}

// As the plugin opens its store.
bool tst_KWrittenFiles::openStore()
{
    // Each step needs the one before it, and && returns false at the first failure. Both tables
    // end up in the same database file.
    return KDB::instance()->open(m_path) && KLocalStorage::instance()->ensureTable() && files()->ensureTable();
}

// A valid template entry from which tests vary single fields. The time has a millisecond part,
// 123, so a store that rounded to seconds would fail the comparisons. Entries made here share that
// time, which leaves their order in a list to the order of recording.
Entry tst_KWrittenFiles::templateAt(const QString& path, const QString& md5) const
{
    Entry e;
    e.path = path;
    e.md5 = md5;
    e.kind = Kind::Template;
    e.wdid = QStringLiteral("w-1");
    e.name = QStringLiteral("Annual report.vrt");
    e.category = QStringLiteral("vrd/report");
    e.time = at(1700000000123);
    return e;
}

void tst_KWrittenFiles::tableBesideTheStore()
{
    // SQLite keeps the text of the CREATE TABLE statement, so this comparison fixes the column
    // order and the spacing as well as the types. A change of the schema has to be made here too.
    QCOMPARE(peek(m_path, "SELECT sql FROM sqlite_master WHERE name='written_files'"),
             QByteArray("CREATE TABLE written_files (path TEXT PRIMARY KEY COLLATE BINARY NOT NULL, md5 TEXT NOT NULL, "
                        "kind TEXT NOT NULL, wdid TEXT NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, "
                        "time INTEGER NOT NULL)"));
    QVERIFY(files()->ensureTable());
    QVERIFY(KLocalStorage::instance()->add(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("s")));
    QVERIFY(files()->record(templateAt(QStringLiteral("/t/a.vrt"))));
    // One row in each table: neither store writes into the other's.
    QCOMPARE(peek(m_path, "SELECT count(*) FROM localstorage_hex"), QByteArray("1"));
    QCOMPARE(peek(m_path, "SELECT count(*) FROM written_files"), QByteArray("1"));
}

// The first column is what gets recorded, the second what find() must return. They differ only
// where the store normalises a value.
void tst_KWrittenFiles::recordAndFind_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Entry>("found");

    Entry full = templateAt(QStringLiteral("/home/u/templates/vrd/report/Annual report.vrt"));
    QTest::newRow("template") << full << full;

    Entry upper = full;
    // Recorded as 0123456789ABCDEF..., found as 0123456789abcdef...; the checksum is the one text
    // that changes on the way.
    upper.md5 = md5A.toUpper();
    QTest::newRow("md5-upper-case-kept-lower") << upper << full;

    // wdid, name and category stay unset. Their columns are NOT NULL, so the store must still have
    // a value to write; describe() shows null and empty strings alike.
    Entry shortcut;
    shortcut.path = QStringLiteral("/home/u/Desktop/Homepage.desktop");
    shortcut.md5 = md5B;
    shortcut.kind = Kind::Shortcut;
    shortcut.time = at(5);
    QTest::newRow("shortcut-without-template-fields") << shortcut << shortcut;

    // Quotes, a semicolon and an SQL comment would break a statement put together from text, and
    // "?", "%1" and "%2" look like placeholders. The category holds a four-byte UTF-8 character, a
    // complete surrogate pair in QString, which is accepted where a lone half is refused.
    Entry hostile = full;
    hostile.path = QString::fromUtf8("/tmp/it's; DROP TABLE written_files; --/模板 %1.vrt");
    hostile.wdid = QStringLiteral("x' OR '1'='1");
    hostile.name = QStringLiteral("%2 \"q\" ?");
    hostile.category = QString::fromUtf8("cat/\xf0\x9f\x93\x84");
    QTest::newRow("texts-kept-as-they-are") << hostile << hostile;
}

void tst_KWrittenFiles::recordAndFind()
{
    QFETCH(Entry, entry);
    QFETCH(Entry, found);

    QVERIFY(files()->record(entry));
    QCOMPARE(describe(files()->find(entry.path)), describe(found));
}

void tst_KWrittenFiles::recordReplacesThePath()
{
    QVERIFY(files()->record(templateAt(QStringLiteral("/t/a.vrt"))));
    Entry other = templateAt(QStringLiteral("/t/b.vrt"));
    QVERIFY(files()->record(other));
    // Downloaded again: new checksum, and it counts as the latest of its time.
    Entry again = templateAt(QStringLiteral("/t/a.vrt"), md5B);
    again.wdid = QStringLiteral("w-2");
    QVERIFY(files()->record(again));

    QCOMPARE(describe(files()->find(again.path)), describe(again));
    // All three recordings carry the same time, so the order shows the last recording. A row
    // updated in its old place would leave b ahead of a.
    QCOMPARE(describe(files()->list(Kind::Template, 10)), describe(QList<Entry>{again, other}));
    // Three recordings but two paths, so two rows.
    QCOMPARE(peek(m_path, "SELECT count(*) FROM written_files"), QByteArray("2"));

    // Recorded without a time: the time of the recording.
    Entry now = templateAt(QStringLiteral("/t/c.vrt"));
    now.time = QDateTime();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(files()->record(now));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const std::optional<Entry> got = files()->find(now.path);
    QVERIFY2(got, "the record is not found");
    const qint64 stamped = got->time.toMSecsSinceEpoch();
    // Both bounds are inclusive, since the recording may fall in the same millisecond as either
    // reading of the clock.
    QVERIFY2(stamped >= before && stamped <= after,
             qPrintable(QStringLiteral("%1 not within %2..%3").arg(stamped).arg(before).arg(after)));
    // The current time is later than the fixed one of the other entries, so a limit of 1 leaves
    // just this record. value(0) gives an empty entry, not a crash, if the list is empty.
    QCOMPARE(files()->list(Kind::Template, 1).value(0).path, now.path);
}

void tst_KWrittenFiles::pathsCompareExactly_data()
{
    QTest::addColumn<QString>("lookup");

    QTest::newRow("other-case") << "/t/report.vrt";
    QTest::newRow("other-case-folder") << "/T/Report.vrt";
    QTest::newRow("trailing-blank") << "/t/Report.vrt ";
    QTest::newRow("double-slash") << "/t//Report.vrt";
    QTest::newRow("dot-folder") << "/t/./Report.vrt";
    QTest::newRow("prefix") << "/t/Report";
    // In a LIKE pattern "_" stands for any one character, so this would match /t/Report.vrt.
    QTest::newRow("like-pattern") << "/t/Report_vrt";
    QTest::newRow("like-wildcard") << "/t/%";
}

void tst_KWrittenFiles::pathsCompareExactly()
{
    QFETCH(QString, lookup);

    QVERIFY(files()->record(templateAt(QStringLiteral("/t/Report.vrt"))));
    QCOMPARE(describe(files()->find(lookup)), QStringLiteral("<none>"));
    // Forgetting a path without a record succeeds, so the lookup that follows is what proves the
    // real record was left alone.
    QVERIFY(files()->forget(lookup));
    QCOMPARE(files()->find(QStringLiteral("/t/Report.vrt"))->path, QStringLiteral("/t/Report.vrt"));
}

void tst_KWrittenFiles::refused_data()
{
    QTest::addColumn<Entry>("entry");

    const Entry good = templateAt(QStringLiteral("/t/new.vrt"));
    // Copies the valid entry and applies one change, so a row can be refused for that change
    // alone.
    auto with = [&good](std::function<void(Entry&)> change) {
        Entry e = good;
        change(e);
        return e;
    };
    QTest::newRow("empty-path") << with([](Entry& e) { e.path.clear(); });
    QTest::newRow("relative-path") << with([](Entry& e) { e.path = QStringLiteral("t/new.vrt"); });
    QTest::newRow("nul-in-path") << with([](Entry& e) { e.path = QStringLiteral("/t/new") + QChar(0) + QStringLiteral(".vrt"); });
    // A high surrogate with nothing after it; the name in the next row is a low one with nothing
    // before it. Neither can be written as UTF-8.
    QTest::newRow("lone-surrogate-in-path") << with([](Entry& e) { e.path = QStringLiteral("/t/") + QChar(0xD800); });
    QTest::newRow("lone-surrogate-in-name") << with([](Entry& e) { e.name = QString(QChar(0xDC00)); });
    QTest::newRow("lone-surrogate-in-wdid") << with([](Entry& e) { e.wdid = QStringLiteral("w") + QChar(0xD800); });
    QTest::newRow("nul-in-category") << with([](Entry& e) { e.category = QString(QChar(0)); });
    QTest::newRow("md5-empty") << with([](Entry& e) { e.md5.clear(); });
    // One digit off gives 31 characters; the next row has 33. Only 32 hex digits pass.
    QTest::newRow("md5-short") << with([](Entry& e) { e.md5.chop(1); });
    QTest::newRow("md5-long") << with([](Entry& e) { e.md5 += QLatin1Char('0'); });
    QTest::newRow("md5-not-hex") << with([](Entry& e) { e.md5.replace(0, 1, QStringLiteral("g")); });
    // A regular expression that ends in "$" also matches before a final line break, so it would
    // accept this text.
    QTest::newRow("md5-line-after") << with([](Entry& e) { e.md5 += QLatin1Char('\n'); });
    // A template needs a wdid, while the shortcut in recordAndFind_data() is recorded without one.
    QTest::newRow("template-without-wdid") << with([](Entry& e) { e.wdid.clear(); });
}

void tst_KWrittenFiles::refused()
{
    QFETCH(Entry, entry);

    const Entry kept = templateAt(QStringLiteral("/t/kept.vrt"));
    QVERIFY(files()->record(kept));
    KLogCapture log("homepage.db");
    QVERIFY2(!files()->record(entry), qPrintable(describe(entry)));
    // The earlier record is still the only one: the refused entry was neither added nor put in its
    // place.
    QCOMPARE(describe(files()->list(Kind::Template, 10)), QStringList{describe(kept)});
    // An entry refused for its content is reported by the return value alone, unlike the failures
    // in closedStore().
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KWrittenFiles::forget()
{
    QVERIFY(files()->record(templateAt(QStringLiteral("/t/a.vrt"))));
    QVERIFY(files()->record(templateAt(QStringLiteral("/t/b.vrt"))));
    QVERIFY(files()->forget(QStringLiteral("/t/a.vrt")));
    QCOMPARE(describe(files()->find(QStringLiteral("/t/a.vrt"))), QStringLiteral("<none>"));
    QVERIFY(files()->find(QStringLiteral("/t/b.vrt")));
    // Forgetting twice is fine, as the path has no record either way. A relative path is refused
    // as invalid.
    QVERIFY(files()->forget(QStringLiteral("/t/a.vrt")));
    QVERIFY(!files()->forget(QStringLiteral("relative")));
}

void tst_KWrittenFiles::listNewestFirst_data()
{
    // The kind travels as an int and is cast back in the test, since Kind is not declared as a
    // metatype here.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("templates-all") << int(Kind::Template) << 10 << QStringList{"/t/new", "/t/tie-later", "/t/tie", "/t/old"};
    QTest::newRow("templates-bounded") << int(Kind::Template) << 2 << QStringList{"/t/new", "/t/tie-later"};
    QTest::newRow("one") << int(Kind::Template) << 1 << QStringList{"/t/new"};
    QTest::newRow("zero") << int(Kind::Template) << 0 << QStringList();
    // SQLite takes a negative LIMIT as no limit, so handing -1 through unchanged would list all
    // four templates.
    QTest::newRow("negative") << int(Kind::Template) << -1 << QStringList();
    QTest::newRow("shortcuts") << int(Kind::Shortcut) << 10 << QStringList{"/d/b", "/d/a"};
}

void tst_KWrittenFiles::listNewestFirst()
{
    QFETCH(int, kind);
    QFETCH(int, limit);
    QFETCH(QStringList, paths);

    auto add = [this](const QString& path, Kind k, qint64 ms) {
        Entry e = templateAt(path);
        e.kind = k;
        e.time = at(ms);
        return files()->record(e);
    };
    // The two kinds alternate in time, so a limit applied before the kind is filtered would show.
    // The newest two records overall are /t/new at 3000 and /d/b at 2500, but two templates must
    // be /t/new and /t/tie-later.
    QVERIFY(add(QStringLiteral("/t/old"), Kind::Template, 1000));
    QVERIFY(add(QStringLiteral("/d/a"), Kind::Shortcut, 1500));
    QVERIFY(add(QStringLiteral("/t/tie"), Kind::Template, 2000));
    // Of the same time, the one recorded later comes first.
    QVERIFY(add(QStringLiteral("/t/tie-later"), Kind::Template, 2000));
    QVERIFY(add(QStringLiteral("/d/b"), Kind::Shortcut, 2500));
    QVERIFY(add(QStringLiteral("/t/new"), Kind::Template, 3000));

    QStringList got;
    for (const Entry& e : files()->list(Kind(kind), limit)) {
        QCOMPARE(kindName(e.kind), kindName(Kind(kind)));
        got << e.path;
    }
    QCOMPARE(got, paths);
}

void tst_KWrittenFiles::unknownKindIsNotOurs()
{
    QVERIFY(files()->record(templateAt(QStringLiteral("/t/a.vrt"))));
    // A later version's kind of record.
    QVERIFY(KDB::instance()->insert(QStringLiteral("written_files"), QStringLiteral("path,md5,kind,wdid,name,category,time"),
                                    {"/t/b.vrt", md5A, "other", "", "", "", 5}));
    // The row exists under this path, but its kind is neither of the two known ones. It must be
    // left out, not read as a template by default; otherwise the template list below would have
    // two entries.
    QCOMPARE(describe(files()->find(QStringLiteral("/t/b.vrt"))), QStringLiteral("<none>"));
    QCOMPARE(files()->list(Kind::Template, 10).size(), 1);
    QCOMPARE(files()->list(Kind::Shortcut, 10).size(), 0);
}

void tst_KWrittenFiles::isUnchangedOwnFile_data()
{
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<bool>("own");

    QTest::newRow("as-written") << "nothing" << true;
    QTest::newRow("content-changed") << "change" << false;
    QTest::newRow("emptied") << "empty" << false;
    QTest::newRow("deleted") << "delete" << false;
    QTest::newRow("record-forgotten") << "forget" << false;
    QTest::newRow("never-recorded") << "unrecorded" << false;
    // Reading through the link gives the recorded checksum, so comparing content is not enough to
    // tell that the path is no longer the file that was written.
    QTest::newRow("link-to-same-content") << "link" << false;
    QTest::newRow("folder-in-its-place") << "folder" << false;
}

void tst_KWrittenFiles::isUnchangedOwnFile()
{
    QFETCH(QString, afterwards);
    QFETCH(bool, own);

    const QString path = m_dir->filePath(QStringLiteral("Annual report.vrt"));
    const QByteArray content("<html>report</html>\n");
    QVERIFY(hptest::writeFile(path, content));
    // The test helper's checksum of the file must agree with the class's checksum of the bytes, so
    // the later cases do not rest on one computation checking itself.
    QCOMPARE(KWrittenFiles::md5Hex(content), QString::fromLatin1(hptest::fileMd5Hex(path)));
    QCOMPARE(KWrittenFiles::fileMd5Hex(path), KWrittenFiles::md5Hex(content));
    // Recorded before the file is altered, so the record holds the checksum of the original
    // content.
    if (afterwards != QLatin1String("unrecorded"))
        QVERIFY(files()->record(templateAt(path, KWrittenFiles::md5Hex(content))));

    if (afterwards == QLatin1String("change")) {
        QVERIFY(hptest::writeFile(path, "<html>the user's own</html>\n"));
    } else if (afterwards == QLatin1String("empty")) {
        QVERIFY(hptest::writeFile(path, QByteArray()));
    } else if (afterwards == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (afterwards == QLatin1String("forget")) {
        QVERIFY(files()->forget(path));
    } else if (afterwards == QLatin1String("link")) {
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.vrt"));
        QVERIFY(hptest::writeFile(elsewhere, content));
        // QFile::link() does not overwrite an existing file, so the path has to be free first. The
        // folder case below needs the same.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(elsewhere, path));
    } else if (afterwards == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    }
    QCOMPARE(files()->isUnchangedOwnFile(path), own);
}

void tst_KWrittenFiles::persistsAcrossReopen()
{
    const Entry entry = templateAt(QStringLiteral("/t/a.vrt"));
    QVERIFY(files()->record(entry));
    KDB::instance()->close();
    QVERIFY(openStore());
    QCOMPARE(describe(files()->find(entry.path)), describe(entry));
}

void tst_KWrittenFiles::closedStore()
{
    const Entry entry = templateAt(QStringLiteral("/t/a.vrt"));
    QVERIFY(files()->record(entry));
    KDB::instance()->close();

    KLogCapture log("homepage.db");
    // Keeps the test quick: a wait that KDB makes through its sleeper ends at once.
    const KDB::Sleeper previous = KDB::instance()->setSleeper([](KDB::Wait, std::chrono::microseconds) {});
    QVERIFY(!files()->record(templateAt(QStringLiteral("/t/b.vrt"))));
    // With the store closed, find() gives the same empty result as for an unknown path, and list()
    // an empty list. The log is what tells the caller's two cases apart.
    QCOMPARE(describe(files()->find(entry.path)), QStringLiteral("<none>"));
    QVERIFY(!files()->isUnchangedOwnFile(entry.path));
    QCOMPARE(files()->list(Kind::Template, 10).size(), 0);
    QVERIFY(!files()->forget(entry.path));
    QVERIFY(!files()->ensureTable());
    KDB::instance()->setSleeper(previous);
    // Each failure said so in the log.
    const QStringList lines = log.takeLines();
    // Without the check for an empty list, no lines at all would pass, since zero of zero lines
    // match.
    QVERIFY2(!lines.isEmpty() && lines.filter(QStringLiteral("Database not open")).size() == lines.size(),
             qPrintable(lines.join('\n')));

    QVERIFY(openStore());
    // The failed calls left nothing behind to be applied on reopening: b was not recorded and the
    // record of a was not forgotten.
    QCOMPARE(describe(files()->list(Kind::Template, 10)), QStringList{describe(entry)});
}

HP_TEST_MAIN(tst_KWrittenFiles)
#include "tst_kwrittenfiles.moc"
