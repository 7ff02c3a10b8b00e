/*
 * Exercises the pinned-path store against a real database file in a temporary folder. init()
 * closes the shared KDB instance and opens it on a new file, so a test starts with no pins;
 * cleanup() closes it before the folder goes. Tests change the store through pin() and unpin(),
 * then read it back with pinned() and compare it as a sorted list. Captured log lines tell silent
 * refusals from failures of the store.
 */
#include "hptest.h"

#include "klogcapture.h"
#include "storage/kdb.h"
#include "storage/krecentpins.h"

#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {
// A set has no fixed order, so the list is sorted before it is compared. A failed read becomes a
// marker entry, which keeps it apart from an empty store.
QStringList sorted(const std::optional<QSet<QString>>& paths)
{
    if (!paths)
        return {QStringLiteral("<unreadable>")};
    QStringList list(paths->begin(), paths->end());
    std::sort(list.begin(), list.end());
    return list;
}
} // namespace

class tst_KRecentPins : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pinAndUnpin();
    void pathsCompareExactly_data();
    void pathsCompareExactly();
    void refused_data();
    void refused();
    void persistsAcrossReopen();
    void closedStore();

private:
    // The table can only be ensured on an open database; && stops at a failed open.
    bool openStore() { return KDB::instance()->open(m_path) && pins()->ensureTable(); }
    KRecentPins* pins() { return KRecentPins::instance(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_KRecentPins::init()
{
    KDB::instance()->close();
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/pins-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("homepage.db"));
    QVERIFY(openStore());
}

void tst_KRecentPins::cleanup()
{
    KDB::instance()->close();
    m_dir.reset();
}

void tst_KRecentPins::pinAndUnpin()
{
    KLogCapture log("homepage.db");
    QCOMPARE(sorted(pins()->pinned()), QStringList());
    QVERIFY(pins()->pin(QStringLiteral("/d/b.vrd")));
    QVERIFY(pins()->pin(QStringLiteral("/d/a.sq")));
    // Pinned again: still one pin, and no failure of the key.
    QVERIFY(pins()->pin(QStringLiteral("/d/b.vrd")));
    QCOMPARE(sorted(pins()->pinned()), (QStringList {"/d/a.sq", "/d/b.vrd"}));

    QVERIFY(pins()->unpin(QStringLiteral("/d/b.vrd")));
    QVERIFY(pins()->unpin(QStringLiteral("/d/never.vrd")));
    QCOMPARE(sorted(pins()->pinned()), QStringList {"/d/a.sq"});
    // Ensuring a table that already exists succeeds and logs nothing.
    QVERIFY(pins()->ensureTable());
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KRecentPins::pathsCompareExactly_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("other-case") << "/d/letter.vrd";
    QTest::newRow("trailing-blank") << "/d/Letter.vrd ";
    QTest::newRow("double-slash") << "/d//Letter.vrd";
    QTest::newRow("dot-dot") << "/d/x/../Letter.vrd";
    // As a LIKE pattern this would match /d/Letter.vrd, and unpin() would remove it.
    QTest::newRow("like-wildcard") << "/d/%";
    QTest::newRow("sql") << "/d/Letter.vrd' OR '1'='1";
}

// The page API compares its paths itself; the store never takes one for another.
void tst_KRecentPins::pathsCompareExactly()
{
    QFETCH(QString, other);
    const QString pinned = QStringLiteral("/d/Letter.vrd");
    QVERIFY(pins()->pin(pinned));
    // Unpinning an unknown path returns true, so only the comparison that follows shows that
    // nothing was removed.
    QVERIFY(pins()->unpin(other));
    QCOMPARE(sorted(pins()->pinned()), QStringList {pinned});
    QVERIFY(pins()->pin(other));
    QCOMPARE(sorted(pins()->pinned()), sorted(QSet<QString> {pinned, other}));
}

void tst_KRecentPins::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << "";
    QTest::newRow("relative") << "d/letter.vrd";
    // Built from pieces because a plain C string would end at the NUL.
    QTest::newRow("nul") << QStringLiteral("/d/a") + QChar(0) + QStringLiteral(".vrd");
    // Half of a surrogate pair has no valid UTF-8 form.
    QTest::newRow("lone-surrogate") << QStringLiteral("/d/") + QChar(0xD800) + QStringLiteral(".vrd");
}

void tst_KRecentPins::refused()
{
    QFETCH(QString, path);
    QVERIFY(pins()->pin(QStringLiteral("/d/kept.vrd")));
    KLogCapture log("homepage.db");
    QVERIFY(!pins()->pin(path));
    QVERIFY(!pins()->unpin(path));
    QCOMPARE(sorted(pins()->pinned()), QStringList {"/d/kept.vrd"});
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KRecentPins::persistsAcrossReopen()
{
    const QString path = QString::fromUtf8("/home/u/文書/it's \"mine\".vrd");
    QVERIFY(pins()->pin(path));
    KDB::instance()->close();
    // Opens the same m_path again, so the pin must come from the file and not from memory.
    QVERIFY(openStore());
    QCOMPARE(sorted(pins()->pinned()), QStringList {path});
}

void tst_KRecentPins::closedStore()
{
    QVERIFY(pins()->pin(QStringLiteral("/d/a.vrd")));
    KDB::instance()->close();
    KLogCapture log("homepage.db");
    // Waits that go through this sleeper return at once; the previous one is put back below.
    const KDB::Sleeper previous = KDB::instance()->setSleeper([](KDB::Wait, std::chrono::microseconds) {});
    QVERIFY(!pins()->pin(QStringLiteral("/d/b.vrd")));
    QVERIFY(!pins()->unpin(QStringLiteral("/d/a.vrd")));
    QCOMPARE(sorted(pins()->pinned()), QStringList {"<unreadable>"});
    KDB::instance()->setSleeper(previous);
    QVERIFY2(!log.takeLines().isEmpty(), "the failures were not logged");

    QVERIFY(openStore());
    // Neither failed call took effect later: a is still pinned and b is not.
    QCOMPARE(sorted(pins()->pinned()), QStringList {"/d/a.vrd"});
}

HP_TEST_MAIN(tst_KRecentPins)
#include "tst_krecentpins.moc"
