#include "hptest.h"

#include "klogcapture.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {
// One row of the table as stored, so expected values must be written in hexadecimal. Comparison is
// exact, case of the key included, although the table itself folds ASCII case.
struct Entry
{
    QString key;
    QString value; // as stored: hexadecimal
    QString stamp;
    bool operator==(const Entry& o) const { return key == o.key && value == o.value && stamp == o.stamp; }
};
using Entries = QList<Entry>;

// QTest finds this by argument-dependent lookup to print rows that differ. It frees the result
// with delete[], hence qstrdup. The three-argument arg fills all places in one pass, so a "%2"
// inside a key is printed as it is.
char* toString(const Entry& e)
{
    return qstrdup(QStringLiteral("{%1, %2, %3}").arg(e.key, e.value, e.stamp).toUtf8().constData());
}

// Orders by UTF-16 code unit, not by the table's NOCASE rule: "É" (U+00C9) comes before "é"
// (U+00E9). Expected lists go through the same function or are written in this order already, as
// SQLite promises no row order without ORDER BY.
Entries sorted(Entries entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return entries;
}

// The table as a separate connection sees it, sorted by key.
Entries readTable(const QString& path)
{
    Entries entries;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    // Read-only without the create flag: a missing file is reported as a failure and not quietly
    // created empty.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT key, value, stamp FROM localstorage_hex", -1, &s,
                              nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Read as UTF-16, so that text with a NUL in it is seen whole.
            Entry e;
            QString* fields[] = {&e.key, &e.value, &e.stamp};
            // The length is in bytes without the terminator, so it is halved to get UTF-16 units:
            // "ab" gives 4 bytes, 2 units. Passing it is what keeps text after a NUL.
            for (int i = 0; i < 3; ++i)
                *fields[i] = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(s, i)),
                                                sqlite3_column_bytes16(s, i) / 2);
            entries << e;
        }
    } else {
        // A marker row keeps a missing or unreadable table apart from an empty one; otherwise a
        // comparison with Entries() would pass for both.
        entries << Entry{QStringLiteral("<no table>"), QString(), QString()};
    }
    // Reached on failure too: both calls accept null, and a connection has to be closed even when
    // opening it failed. The statement goes first, since a connection with a live statement
    // refuses to close.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return sorted(entries);
}

// Expected stored form of a value: lowercase hexadecimal of its UTF-8 bytes, so "B" gives "42".
// The argument ends at its first NUL; values containing one are put together from pieces.
QString hex(const char* utf8)
{
    return QString::fromLatin1(QByteArray(utf8).toHex());
}

} // namespace

// Lets lists of rows be used as a test data column. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Entries)

class tst_KLocalStorage : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around each test function, and around each row of a data-driven
    // one, so rows never see each other's entries.
    void init();
    void cleanup();

    void tableDefinition();
    void existingTableIsUsed();
    void keyCollation_data();
    void keyCollation();
    void missingOrEmpty_data();
    void missingOrEmpty();
    void emptyKey();
    void valuesAreLowercaseHex_data();
    void valuesAreLowercaseHex();
    void hostileTextUnchanged_data();
    void hostileTextUnchanged();
    void nulInValueOrStampKeptWhole();
    void refusedTexts_data();
    void refusedTexts();
    void persistsAcrossReopen();
    void damagedFileBetweenOpens_data();
    void damagedFileBetweenOpens();
    void closedStore();

private:
    bool openStore();
    KLocalStorage* store() { return KLocalStorage::instance(); }

    // Owns the directory holding the database; resetting it deletes the files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// KDB is one instance for the whole process, so it is closed first in case an earlier test left it
// open on another file. If a check fails here, QTest skips the test function.
void tst_KLocalStorage::init()
{
    KDB::instance()->close();
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/store-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("homepage.db"));
    QVERIFY(openStore());
}

// Closing comes before the directory is removed, because some platforms refuse to delete a file
// that is still open.
void tst_KLocalStorage::cleanup()
{
    KDB::instance()->close();
    m_dir.reset();
}

// The table is only asked for once the database is open. Tests that close KDB call this again to
// continue on the same file.
bool tst_KLocalStorage::openStore()
{
    return KDB::instance()->open(m_path) && store()->ensureTable();
}

// SQLite keeps the CREATE statement as text, so this compares it to the letter, the blank before
// the comma included. Any change of wording in the definition fails here, even one without effect
// on behaviour.
void tst_KLocalStorage::tableDefinition()
{
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name='localstorage_hex'", -1, &s, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    // Copied into a QByteArray at once, since the column's memory is gone after sqlite3_finalize.
    const QByteArray sql(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    QCOMPARE(sql, QByteArray("CREATE TABLE localstorage_hex (key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL, "
                             "value TEXT NOT NULL , stamp TEXT NOT NULL)"));
    // The table already exists by now; a repeated call must still succeed.
    QVERIFY(store()->ensureTable());
}

// A table with another definition must be accepted as it stands. This one has a fourth column, so
// an INSERT giving three values without naming columns would fail, and it has no primary key, so
// writing cannot depend on a key conflict.
void tst_KLocalStorage::existingTableIsUsed()
{
    KDB::instance()->close();
    // init has already created the regular table, so the file is removed and KDB opened directly:
    // openStore would create that table again before the custom one.
    QVERIFY(QFile::remove(m_path));
    QVERIFY(KDB::instance()->open(m_path));
    QVERIFY(KDB::instance()->execDML(QStringLiteral("CREATE TABLE localstorage_hex (key TEXT, value TEXT, stamp TEXT, extra TEXT)")));
    QVERIFY(store()->ensureTable());
    QVERIFY(store()->add(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("s")));
    QString value, stamp;
    QVERIFY(store()->get(QStringLiteral("k"), value, stamp));
    QCOMPARE(value, QStringLiteral("v"));
}

// Columns: two keys added in turn with A/1 and B/2, a key to look up, the value and stamp expected
// for it joined together, and the rows left. When both keys are equal under NOCASE, the second add
// replaces value and stamp but keeps the first spelling: "Key" then "kEY" leaves "Key" with B and
// 2.
void tst_KLocalStorage::keyCollation_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("found");
    QTest::addColumn<Entries>("table");

    QTest::newRow("ascii-case") << "k" << "K" << "k" << "B2" << Entries{{"k", hex("B"), "2"}};
    QTest::newRow("mixed-case") << "Key" << "kEY" << "KEY" << "B2" << Entries{{"Key", hex("B"), "2"}};
    QTest::newRow("same-key") << "key" << "key" << "kEy" << "B2" << Entries{{"key", hex("B"), "2"}};
    // Only the ASCII letters fold.
    QTest::newRow("non-ascii-case") << QString::fromUtf8("é") << QString::fromUtf8("É") << QString::fromUtf8("é") << "A1"
                                    << Entries{{QString::fromUtf8("É"), hex("B"), "2"}, {QString::fromUtf8("é"), hex("A"), "1"}};
    // NOCASE does not ignore trailing blanks, so two rows remain, and "K" finds the one without
    // the blank.
    QTest::newRow("blank-differs") << "k" << "k " << "K" << "A1" << Entries{{"k", hex("A"), "1"}, {"k ", hex("B"), "2"}};
}

void tst_KLocalStorage::keyCollation()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, lookup);
    QFETCH(QString, found);
    QFETCH(Entries, table);

    QVERIFY(store()->add(first, QStringLiteral("A"), QStringLiteral("1")));
    QVERIFY(store()->add(second, QStringLiteral("B"), QStringLiteral("2")));
    QCOMPARE(readTable(m_path), sorted(table));

    QString value, stamp;
    QVERIFY(store()->get(lookup, value, stamp));
    QCOMPARE(value + stamp, found);
}

void tst_KLocalStorage::missingOrEmpty_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("never-stored") << "none";
    QTest::newRow("set-without-add") << "set";
    QTest::newRow("empty-value-and-stamp") << "add-empty";
    QTest::newRow("removed") << "remove";
    QTest::newRow("removed-twice") << "remove-twice";
}

// Each of these leaves get yielding empty value and stamp, which the page
// receives as "[]".
void tst_KLocalStorage::missingOrEmpty()
{
    QFETCH(QString, operation);

    const QString key = QStringLiteral("nokey");
    // A set for an unknown key reports success, yet must not create a row.
    if (operation == QLatin1String("set")) {
        QVERIFY(store()->set(key, QStringLiteral("v"), QStringLiteral("s")));
        QCOMPARE(readTable(m_path), Entries());
    } else if (operation == QLatin1String("add-empty")) {
        // Null strings have to arrive as empty text, not as SQL NULL, which the NOT NULL columns
        // would refuse.
        QVERIFY(store()->add(key, QString(), QString()));
        QCOMPARE(readTable(m_path), (Entries{{key, "", ""}}));
    } else if (operation.startsWith(QLatin1String("remove"))) {
        QVERIFY(store()->add(key, QStringLiteral("v"), QStringLiteral("s")));
        // The upper-case spelling shows that remove matches keys without regard to ASCII case, as
        // get does. Removing an absent key, as the second call does, also counts as success.
        QVERIFY(store()->remove(key.toUpper()));
        if (operation == QLatin1String("remove-twice"))
            QVERIFY(store()->remove(key));
        QCOMPARE(readTable(m_path), Entries());
    }

    // Filled beforehand, so the test shows that get clears both outputs and does not merely leave
    // them alone. QCOMPARE treats null and empty strings as equal.
    QString value = QStringLiteral("old"), stamp = QStringLiteral("old");
    QVERIFY(store()->get(key, value, stamp));
    QCOMPARE(value, QString());
    QCOMPARE(stamp, QString());
}

void tst_KLocalStorage::emptyKey()
{
    KLogCapture log("homepage.db");
    QVERIFY(!store()->add(QString(), QStringLiteral("v"), QStringLiteral("s")));
    QVERIFY(!store()->set(QString(), QStringLiteral("v"), QStringLiteral("s")));
    QVERIFY(!store()->remove(QString()));
    QString value = QStringLiteral("old"), stamp = QStringLiteral("old");
    QVERIFY(!store()->get(QString(), value, stamp));
    QCOMPARE(value, QStringLiteral("old"));
    QCOMPARE(stamp, QStringLiteral("old"));
    QCOMPARE(readTable(m_path), Entries());
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KLocalStorage::valuesAreLowercaseHex_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");

    QTest::newRow("ascii") << "Az09" << "417a3039";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("chinese") << QString::fromUtf8("模板") << "e6a8a1e69dbf";
    QTest::newRow("cyrillic") << QString::fromUtf8("ключ") << "d0bad0bbd18ed187";
    // One character made of two UTF-16 units must become a single four-byte UTF-8 sequence, not
    // two separately encoded halves.
    QTest::newRow("emoji") << QString::fromUtf8("\xf0\x9f\x93\x84") << "f09f9384";
    QTest::newRow("quote-and-backslash") << "'\\" << "275c";
    QTest::newRow("line-breaks") << "a\r\nb" << "610d0a62";
}

// Checks both the raw column and the way back through get; a round trip alone would pass with any
// reversible encoding.
void tst_KLocalStorage::valuesAreLowercaseHex()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);

    QVERIFY(store()->add(QStringLiteral("k"), value, QStringLiteral("s")));
    QCOMPARE(readTable(m_path), (Entries{{"k", stored, "s"}}));
    QString got, stamp;
    QVERIFY(store()->get(QStringLiteral("k"), got, stamp));
    QCOMPARE(got, value);
}

void tst_KLocalStorage::hostileTextUnchanged_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("quote") << "it's";
    QTest::newRow("two-quotes") << "''";
    QTest::newRow("lone-quote") << "'";
    QTest::newRow("drop-table") << "'; DROP TABLE localstorage_hex; --";
    QTest::newRow("or-true") << "x' OR '1'='1";
    // If statements were built with chained QString::arg calls, a placeholder inside one text
    // would be filled by the next argument.
    QTest::newRow("placeholder-1") << "%1";
    QTest::newRow("placeholder-2") << "%2";
    QTest::newRow("placeholders") << "%3%2%1 %4";
    QTest::newRow("non-ascii") << QString::fromUtf8("Шаблон «模板» ✓");
    QTest::newRow("backslash") << "C:\\tmp\\'x'";
    QTest::newRow("double-quote") << "\"quoted\"";
    QTest::newRow("line-break") << "one\ntwo";
}

// The text is used as key, value and stamp at once.
void tst_KLocalStorage::hostileTextUnchanged()
{
    QFETCH(QString, text);

    // An unrelated row that must survive every step, so a statement that reaches beyond its own
    // key is noticed.
    QVERIFY(store()->add(QStringLiteral("sentinel"), QStringLiteral("kept"), QStringLiteral("0")));
    const Entry sentinel{"sentinel", hex("kept"), "0"};
    const QString hexText = QString::fromLatin1(text.toUtf8().toHex());

    QVERIFY(store()->add(text, text, text));
    QString value, stamp;
    QVERIFY(store()->get(text, value, stamp));
    QCOMPARE(value, text);
    QCOMPARE(stamp, text);
    // Only the value is stored in hexadecimal; key and stamp stay plain text.
    QCOMPARE(readTable(m_path), sorted(Entries{{text, hexText, text}, sentinel}));

    // The second add changes the entry; set changes it back.
    QVERIFY(store()->add(text, QStringLiteral("v2"), text + text));
    QVERIFY(store()->get(text, value, stamp));
    QCOMPARE(value, QStringLiteral("v2"));
    QCOMPARE(stamp, text + text);
    QVERIFY(store()->set(text, text, text));
    QVERIFY(store()->get(text, value, stamp));
    QCOMPARE(value, text);
    QCOMPARE(stamp, text);

    QVERIFY(store()->remove(text));
    QCOMPARE(readTable(m_path), Entries{sentinel});
}

// Value and stamp may contain NUL, while keys may not (see refusedTexts). The value "ab", NUL,
// "cd" is stored as "6162" "00" "6364". The stamp's tail would show up as a cut stamp or as a
// changed "other" row if the text ended at the NUL.
void tst_KLocalStorage::nulInValueOrStampKeptWhole()
{
    QVERIFY(store()->add(QStringLiteral("other"), QStringLiteral("o"), QStringLiteral("0")));
    const QString value = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    const QString stamp = QStringLiteral("x") + QChar(0) + QStringLiteral("' WHERE 1 --");
    QVERIFY(store()->add(QStringLiteral("k"), value, stamp));
    QCOMPARE(readTable(m_path), (Entries{{"k", hex("ab") + "00" + hex("cd"), stamp}, {"other", hex("o"), "0"}}));
    QString got, gotStamp;
    QVERIFY(store()->get(QStringLiteral("k"), got, gotStamp));
    QCOMPARE(got, value);
    QCOMPARE(gotStamp, stamp);

    // A string holding just a NUL has length one and must not be confused with an empty string.
    QVERIFY(store()->set(QStringLiteral("k"), QString(QChar(0)), QString(QChar(0))));
    QVERIFY(store()->get(QStringLiteral("k"), got, gotStamp));
    QCOMPARE(got, QString(QChar(0)));
    QCOMPARE(gotStamp, QString(QChar(0)));
    // "other" sorts after "k", so it is the last row.
    QCOMPARE(readTable(m_path).last(), (Entry{"other", hex("o"), "0"}));
}

void tst_KLocalStorage::refusedTexts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stamp");

    const QString nul(QChar(0));
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    // Such texts would be kept as "?" and meet the entry of that name.
    QTest::newRow("add-key-lone-high") << "add" << high << "v" << "s";
    QTest::newRow("add-key-lone-low") << "add" << low << "v" << "s";
    // A surrogate pair is valid only as high then low; reversed, both halves count as lone.
    QTest::newRow("add-key-pair-reversed") << "add" << low + high << "v" << "s";
    QTest::newRow("add-key-high-at-end") << "add" << "a" + high << "v" << "s";
    QTest::newRow("add-value-lone") << "add" << "new" << "a" + high + "b" << "s";
    // Repeats the value check for a key that exists, where add would change a row rather than
    // insert one.
    QTest::newRow("add-value-lone-existing") << "add" << "a" << "a" + low + "b" << "s";
    QTest::newRow("add-stamp-lone") << "add" << "new" << "v" << high;
    QTest::newRow("set-key-lone") << "set" << high << "v" << "s";
    QTest::newRow("set-value-lone") << "set" << "a" << low << "s";
    QTest::newRow("set-stamp-lone") << "set" << "a" << "v" << "1" + low;
    QTest::newRow("remove-key-lone") << "remove" << low << "" << "";
    QTest::newRow("get-key-lone") << "get" << high << "" << "";
    // The key's collation stops comparing at a NUL: "a\0b" would find "a\0c".
    QTest::newRow("add-key-nul-inside") << "add" << "a" + nul + "b" << "v" << "s";
    QTest::newRow("add-key-nul-end") << "add" << "a" + nul << "v" << "s";
    QTest::newRow("add-key-nul-start") << "add" << nul + "a" << "v" << "s";
    QTest::newRow("set-key-nul") << "set" << "a" + nul + "c" << "v" << "s";
    QTest::newRow("remove-key-nul") << "remove" << "a" + nul << "" << "";
    QTest::newRow("remove-key-quote-nul") << "remove" << "a' OR ''='" + nul << "" << "";
    QTest::newRow("get-key-nul") << "get" << "a" + nul + "b" << "" << "";
}

// Texts the store cannot keep exactly are refused: false, and no entry
// changes, the one under "?" included.
void tst_KLocalStorage::refusedTexts()
{
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, stamp);

    QVERIFY(store()->add(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1")));
    QVERIFY(store()->add(QStringLiteral("?"), QStringLiteral("a?b"), QStringLiteral("?")));
    QVERIFY(store()->add(QStringLiteral("a") + QChar(0xFFFD), QStringLiteral("replacement"), QStringLiteral("2")));
    const Entries before = readTable(m_path);

    KLogCapture log("homepage.db");
    bool ok = true;
    QString gotValue = QStringLiteral("untouched"), gotStamp = QStringLiteral("untouched");
    if (operation == QLatin1String("add"))
        ok = store()->add(key, value, stamp);
    else if (operation == QLatin1String("set"))
        ok = store()->set(key, value, stamp);
    else if (operation == QLatin1String("remove"))
        ok = store()->remove(key);
    else
        ok = store()->get(key, gotValue, gotStamp);

    QCOMPARE(readTable(m_path), before);
    QVERIFY2(!ok, "the text was taken");
    QCOMPARE(gotValue + gotStamp, QStringLiteral("untoucheduntouched"));
    // Refused before reaching the database: nothing to report, no retry.
    QCOMPARE(log.takeLines(), QStringList());
}

// openStore runs ensureTable on a file that already has the table, so this also shows that
// existing rows are kept.
void tst_KLocalStorage::persistsAcrossReopen()
{
    QVERIFY(store()->add(QStringLiteral("k"), QString::fromUtf8("模板"), QStringLiteral("7")));
    KDB::instance()->close();
    QVERIFY(openStore());
    QString value, stamp;
    QVERIFY(store()->get(QStringLiteral("K"), value, stamp));
    QCOMPARE(value, QString::fromUtf8("模板"));
    QCOMPARE(stamp, QStringLiteral("7"));
}

void tst_KLocalStorage::damagedFileBetweenOpens_data()
{
    QTest::addColumn<QString>("damage");

    QTest::newRow("text-file") << "text";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("zeroed-header") << "zeroed-header";
}

void tst_KLocalStorage::damagedFileBetweenOpens()
{
    QFETCH(QString, damage);

    // 200 values of 100 characters take 200 hexadecimal digits each, about 40000 bytes, so the
    // file spans many pages and cutting it in half loses real content.
    for (int i = 0; i < 200; ++i)
        QVERIFY(store()->add(QStringLiteral("k%1").arg(i), QString(100, QLatin1Char('v')), QString::number(i)));
    // Closed first, so that the file is complete when read and not in use when overwritten.
    KDB::instance()->close();

    QByteArray content = hptest::readFile(m_path);
    QVERIFY2(content.size() > 8192, qPrintable(QStringLiteral("only %1 bytes to damage").arg(content.size())));
    if (damage == QLatin1String("text"))
        content = "not a database\n";
    else if (damage == QLatin1String("truncated"))
        content.truncate(content.size() / 2);
    else
        content.replace(0, 16, QByteArray(16, '\0'));
    QVERIFY(hptest::writeFile(m_path, content));

    // Opening has to succeed despite the damage and give an empty, usable table; none of the old
    // rows is expected back, even where much of the file is intact.
    QVERIFY(openStore());
    QCOMPARE(readTable(m_path), Entries());
    QString value = QStringLiteral("old"), stamp = QStringLiteral("old");
    QVERIFY(store()->get(QStringLiteral("k1"), value, stamp));
    QCOMPARE(value, QString());
    QVERIFY(store()->add(QStringLiteral("k1"), QStringLiteral("again"), QStringLiteral("1")));
    QCOMPARE(readTable(m_path), (Entries{{"k1", hex("again"), "1"}}));
}

// With the database closed, every operation must return false, ensureTable included, and get must
// leave its outputs alone. The last check works because readTable uses its own connection; it
// shows that the earlier row is still in the file unchanged.
void tst_KLocalStorage::closedStore()
{
    QVERIFY(store()->add(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("s")));
    KDB::instance()->close();

    QVERIFY(!store()->add(QStringLiteral("k"), QStringLiteral("w"), QStringLiteral("t")));
    QVERIFY(!store()->set(QStringLiteral("k"), QStringLiteral("w"), QStringLiteral("t")));
    QVERIFY(!store()->remove(QStringLiteral("k")));
    QString value = QStringLiteral("old"), stamp = QStringLiteral("old");
    QVERIFY(!store()->get(QStringLiteral("k"), value, stamp));
    QCOMPARE(value, QStringLiteral("old"));
    QCOMPARE(stamp, QStringLiteral("old"));
    QVERIFY(!store()->ensureTable());

    QCOMPARE(readTable(m_path), (Entries{{"k", hex("v"), "s"}}));
}

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
HP_TEST_MAIN(tst_KLocalStorage)
#include "tst_klocalstorage.moc"
