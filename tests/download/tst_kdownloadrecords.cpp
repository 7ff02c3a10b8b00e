/*
 * Checks download records against tables of expected results: how running tasks, local entries and
 * display entries are added, dropped, reordered, looked up and turned into JSON text. A _data slot
 * fills a table, and the slot of the same name runs once per row on records built for that run.
 * Fake network replies take the place of real transfers, so tasks can be looked up, aborted and
 * freed without a network. Where a text is compared whole, its spacing and key order count too.
 * Two of the tests also write to a temporary folder, because the display text depends on what is
 * on disk.
 */
#include "download/kdownloadrecords.h"

#include "hptest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// A reply that only records how it was treated.
class FakeReply : public QNetworkReply
{
public:
    // With records given, abort() can look itself up in them. Without them it just counts, and
    // taskGoneAtAbort stays false. The records are not owned and must outlive any call to abort().
    explicit FakeReply(QObject* parent, const KDownloadRecords* records = nullptr)
        : QNetworkReply(parent)
        , m_records(records)
    {
    }
    void abort() override
    {
        // No signal is emitted and no state changes here, so whatever a test sees after an abort
        // was done by the records and not by a reaction to the reply.
        ++aborts;
        if (m_records)
            taskGoneAtAbort = m_records->findTaskByReply(this) < 0;
    }
    // Public so that tests can read it directly. It is a count and not a flag, so a double abort
    // would show.
    int aborts = 0;
    // True once abort() has run at a moment when the records no longer held a task with this
    // reply. The lookup has to happen inside abort(), because afterwards the order of removal and
    // abort can't be told.
    bool taskGoneAtAbort = false;

protected:
    // QIODevice demands this override. Returning -1 means there is nothing to read.
    qint64 readData(char*, qint64) override { return -1; }

private:
    const KDownloadRecords* m_records;
};

KTemplateEntry entry(const QString& wdid, const QString& path)
{
    // Filled by position: wdid first, then path. Both are strings, so swapping them would still
    // compile.
    return KTemplateEntry{wdid, path};
}

// "wdid|path" pairs, in list order.
QStringList pairs(const QVector<KTemplateEntry>& entries)
{
    // Joining both parts lets one list comparison check order, wdid and path together.
    QStringList out;
    for (const KTemplateEntry& e : entries)
        out << e.wdid + QLatin1Char('|') + e.filePath;
    return out;
}

QStringList wdids(const QVector<KTemplateEntry>& entries)
{
    QStringList out;
    for (const KTemplateEntry& e : entries)
        out << e.wdid;
    return out;
}

QStringList wdids(const QVector<KDownloadTask>& tasks)
{
    QStringList out;
    for (const KDownloadTask& t : tasks)
        out << t.wdid;
    return out;
}

} // namespace

// QTest calls the private slots by name, so a table slot must be called like its test with _data
// added. Records are local to a test function and start empty for each row, while m_replies lives
// as long as the test object and is shared by all rows.
class tst_KDownloadRecords : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void entryRules_data();
    void entryRules();
    void taskLookups();
    void cancel();
    void listTexts_data();
    void listTexts();
    void displayFields_data();
    void displayFields();
    void textsFollowChanges_data();
    void textsFollowChanges();
    void escaping_data();
    void escaping();

private:
    // Builds a task with a reply of its own, owned by m_replies and not by the records. A test can
    // therefore still look at a reply after its task has left the records.
    KDownloadTask task(const QString& wdid, const QString& path, int percent = 0)
    {
        KDownloadTask t;
        t.reply = new FakeReply(&m_replies);
        t.filePath = path;
        t.wdid = wdid;
        t.percent = percent;
        return t;
    }

    // Parent of all fake replies made in these tests. It frees those still alive when the test
    // object goes away; a cancelled reply goes earlier through deferred deletion and then drops
    // out of the children by itself.
    QObject m_replies;
};

void tst_KDownloadRecords::bounds_data()
{
    // An empty readded means no extra add, and an empty expectedMissing skips the checks for a
    // dropped wdid. expectedFront tells the orders apart: tasks keep the first one added in front,
    // the other two lists the latest.
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("readded");
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<QString>("expectedMissing");
    QTest::addColumn<QString>("expectedFront");

    // Wdids 1..added are added in order; readded is then added once more.
    QTest::newRow("tasks-at-bound") << "tasks" << 1024 << "" << 1024 << "" << "1";
    // A task the records cannot take is refused, not swapped for a running one.
    QTest::newRow("tasks-refused-at-bound") << "tasks" << 1025 << "" << 1024 << "1025" << "1";
    // Local entries stand newest first, so after adding 1 to 1024 the front is 1024 and wdid 1 is
    // last, the next to go.
    QTest::newRow("local-at-bound") << "local" << 1024 << "" << 1024 << "" << "1024";
    QTest::newRow("local-drop-oldest") << "local" << 1025 << "" << 1024 << "1" << "1025";
    // The list is full and wdid 1 is already its last entry. Adding it again must neither drop
    // anything nor move it, so 1024 stays in front.
    QTest::newRow("local-full-known-wdid") << "local" << 1024 << "1" << 1024 << "" << "1024";
    QTest::newRow("display-at-bound") << "display" << 32 << "" << 32 << "" << "32";
    // Entries 1 to 33 are added to a list that holds 32: the last add puts 33 in front and pushes
    // out 1, the least recently added.
    QTest::newRow("display-33-requests") << "display" << 33 << "" << 32 << "1" << "33";
    // The order before the extra add is 32 down to 1. Adding 1 again moves it from last to first,
    // and since the length doesn't grow, nothing is dropped.
    QTest::newRow("display-full-moves-last") << "display" << 32 << "1" << 32 << "" << "1";
    // Same full list, but 99 is unknown: it goes in front and 1 falls off the end. Together with
    // the row above this separates a move from an insertion.
    QTest::newRow("display-full-new-drops-last") << "display" << 32 << "99" << 32 << "1" << "99";
}

void tst_KDownloadRecords::bounds()
{
    QFETCH(QString, list);
    QFETCH(int, added);
    QFETCH(QString, readded);
    QFETCH(int, expectedSize);
    QFETCH(QString, expectedMissing);
    QFETCH(QString, expectedFront);

    KDownloadRecords records;
    // Wdids in the order they are added, with the repeated or extra one at the end.
    QStringList all;
    for (int i = 1; i <= added; ++i)
        all << QString::number(i);
    if (!readded.isEmpty())
        all << readded;

    // QPointer turns null when its object is deleted, so the check at the end can detect a freed
    // reply without touching freed memory. It stays empty for the local and display rows, which
    // have no replies.
    QVector<QPointer<FakeReply>> replies;
    for (const QString& w : all) {
        const QString path = QStringLiteral("/t/") + w;
        if (list == QLatin1String("tasks")) {
            const KDownloadTask t = task(w, path);
            // FakeReply has no Q_OBJECT, so qobject_cast can't be used. The static cast holds
            // because task() creates nothing but FakeReply objects.
            replies << static_cast<FakeReply*>(t.reply);
            records.addTask(t);
        } else if (list == QLatin1String("local")) {
            records.addLocal(entry(w, path));
        } else {
            records.addDisplay(entry(w, path));
        }
    }

    QStringList kept = list == QLatin1String("tasks") ? wdids(records.tasks())
                           : list == QLatin1String("local") ? wdids(records.localEntries())
                                                            : wdids(records.displayEntries());
    QCOMPARE(kept.size(), expectedSize);
    QCOMPARE(kept.first(), expectedFront);
    if (!expectedMissing.isEmpty()) {
        // On failure the wdids that were kept are printed, which shows at once what was dropped
        // instead.
        QVERIFY2(!kept.contains(expectedMissing), qPrintable(kept.join(QLatin1Char(','))));
        // A dropped or refused wdid must be gone from the lookups as well as from the list. Both
        // are asked in every row with a missing wdid, though only the one for the list under test
        // can catch a leftover.
        QCOMPARE(records.localPath(expectedMissing), QString());
        QCOMPARE(records.findTask(expectedMissing), -1);
    }
    // removeDuplicates() returns how many items it took out, so 0 means no wdid occurs twice. It
    // changes kept, which is why it comes after the other checks.
    QCOMPARE(kept.removeDuplicates(), 0);

    // The bound touches no reply: neither aborted nor deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A deleteLater() would only take effect once its event is delivered, so the pending ones are
    // sent first. A null pointer here would mean that the records had freed a reply they merely
    // refused or kept.
    for (const QPointer<FakeReply>& r : replies) {
        QVERIFY(r);
        QCOMPARE(r->aborts, 0);
    }
}

void tst_KDownloadRecords::entryRules_data()
{
    // Items have the form "wdid|path". The expected list is in list order, front first.
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("local-newest-first") << false << QStringList{"1|/a", "2|/b"} << QStringList{"2|/b", "1|/a"};
    // A known wdid keeps its first path in the local list: 7 stays at /a though /b is offered
    // later.
    QTest::newRow("local-second-path-ignored") << false << QStringList{"7|/a", "7|/b"} << QStringList{"7|/a"};
    QTest::newRow("local-known-keeps-place") << false << QStringList{"1|/a", "2|/b", "1|/c"}
                                             << QStringList{"2|/b", "1|/a"};
    QTest::newRow("local-case-sensitive") << false << QStringList{"a|/a", "A|/b"} << QStringList{"A|/b", "a|/a"};
    QTest::newRow("display-most-recent-first") << true << QStringList{"1|/a", "2|/b"}
                                               << QStringList{"2|/b", "1|/a"};
    // After 1, 2, 3 the order is 3, 2, 1. Adding 2 again lifts it out of the middle, giving 2, 3,
    // 1 with the others in their old order.
    QTest::newRow("display-again-moves-front") << true << QStringList{"1|/a", "2|/b", "3|/c", "2|/b"}
                                               << QStringList{"2|/b", "3|/c", "1|/a"};
    // Unlike the local list, the display list takes the path of the latest add, so 1 ends in front
    // with /z and not /a.
    QTest::newRow("display-moved-takes-new-path") << true << QStringList{"1|/a", "2|/b", "1|/z"}
                                                  << QStringList{"1|/z", "2|/b"};
    // The entry is in front already when it comes again with /z, and here the old path /a stays. A
    // new path is taken over only when the entry has to move.
    QTest::newRow("display-first-unchanged") << true << QStringList{"2|/b", "1|/a", "1|/z"}
                                             << QStringList{"1|/a", "2|/b"};
    // An empty wdid is matched like any other: the second one replaces the first and moves to the
    // front.
    QTest::newRow("display-empty-wdid-is-a-key") << true << QStringList{"|/a", "1|/b", "|/c"}
                                                 << QStringList{"|/c", "1|/b"};
}

void tst_KDownloadRecords::entryRules()
{
    QFETCH(bool, display);
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);

    KDownloadRecords records;
    for (const QString& a : added) {
        // Splits at the first bar. For "|/a" the wdid is empty and the path is /a.
        const KTemplateEntry e = entry(a.section(QLatin1Char('|'), 0, 0), a.section(QLatin1Char('|'), 1));
        display ? records.addDisplay(e) : records.addLocal(e);
    }
    QCOMPARE(pairs(display ? records.displayEntries() : records.localEntries()), expected);
}

void tst_KDownloadRecords::taskLookups()
{
    KDownloadRecords records;
    const KDownloadTask a = task(QStringLiteral("11"), QStringLiteral("/t/a"));
    const KDownloadTask b = task(QStringLiteral("12"), QStringLiteral("/t/b"));
    records.addTask(a);
    records.addTask(b);

    QCOMPARE(records.findTask(QStringLiteral("12")), 1);
    // The match is on the whole wdid: "1" must not find "11" or "12".
    QCOMPARE(records.findTask(QStringLiteral("1")), -1);
    QCOMPARE(records.findTaskByReply(b.reply), 1);
    // A null reply matches no task here, so a caller that has lost its reply gets -1 and not some
    // task's index.
    QCOMPARE(records.findTaskByReply(nullptr), -1);

    // With two tasks the valid indexes are 0 and 1. One past the end and -1 must both leave the
    // list alone.
    records.removeTaskAt(2);
    records.removeTaskAt(-1);
    QCOMPARE(wdids(records.tasks()), (QStringList{"11", "12"}));
    records.removeTaskAt(0);
    QCOMPARE(wdids(records.tasks()), QStringList{"12"});
    QCOMPARE(records.findTaskByReply(a.reply), -1);
    QCOMPARE(records.findTask(QStringLiteral("11")), -1);
    // The tasks after a removed one are found at their new places.
    QCOMPARE(records.findTask(QStringLiteral("12")), 0);
    QCOMPARE(records.findTaskByReply(b.reply), 0);

    records.setTaskPercent(0, 64);
    // Index 5 is out of range with one task left, so the call changes nothing and the percent
    // stays 64.
    records.setTaskPercent(5, 99);
    QCOMPARE(records.tasks().at(0).percent, 64);
    // The texts follow a change of percent.
    records.addDisplay(entry(QStringLiteral("12"), QStringLiteral("/t/b")));
    // The raw strings also fix the spacing: the display text has a space before "deleted", the
    // task text has none anywhere.
    QCOMPARE(records.downListJson(1), QStringLiteral(R"([{"wdid":12,"name":"/t/b","percent":"64"}])"));
    QCOMPARE(records.displayListJson(1),
             QStringLiteral(R"([{"wdid":12,"name":"/t/b","percent":"64", "deleted":"1"}])"));

    // Tasks added directly may share a wdid: the first one is found, then the next.
    const KDownloadTask c = task(QStringLiteral("12"), QStringLiteral("/t/c"));
    // The new task goes to index 1, behind b. Removing index 0 takes b away and brings c to index
    // 0, so the same lookup by wdid now gives another task, and only the replies tell them apart.
    records.addTask(c);
    QCOMPARE(records.findTask(QStringLiteral("12")), 0);
    records.removeTaskAt(0);
    QCOMPARE(records.findTask(QStringLiteral("12")), 0);
    QCOMPARE(records.findTaskByReply(c.reply), 0);
    QCOMPARE(records.findTaskByReply(b.reply), -1);

    // Local entries and tasks are looked up separately: wdid 12 still has a task, but no local
    // path.
    records.addLocal(entry(QStringLiteral("11"), QStringLiteral("/t/a")));
    QCOMPARE(records.localPath(QStringLiteral("11")), QStringLiteral("/t/a"));
    QCOMPARE(records.localPath(QStringLiteral("12")), QString());
}

void tst_KDownloadRecords::cancel()
{
    KDownloadRecords records;
    // This reply knows the records, so it can report whether its task was already gone when it was
    // aborted. The records are declared first because the reply keeps a pointer to them.
    QPointer<FakeReply> reply = new FakeReply(&m_replies, &records);
    KDownloadTask t = task(QStringLiteral("5"), QStringLiteral("/t/missing.docx"), 30);
    // Replaces the plain reply made by task(), which stays unused under m_replies until the end.
    t.reply = reply;
    records.addTask(t);
    records.addTask(task(QStringLiteral("6"), QStringLiteral("/t/other.docx")));
    records.addDisplay(entry(QStringLiteral("5"), QStringLiteral("/t/missing.docx")));

    // The task must be removed before the abort. A real QNetworkReply can emit finished() from
    // inside abort(), and a handler that looks up the reply must not find a cancelled task.
    QVERIFY(records.cancel(QStringLiteral("5")));
    // Reading the reply here relies on cancel() not deleting it at once. It has to go through
    // deferred deletion, as deleting an object inside its own call chain would be unsafe.
    QCOMPARE(reply->aborts, 1);
    QVERIFY(reply->taskGoneAtAbort);
    QCOMPARE(wdids(records.tasks()), QStringList{"6"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reply is gone once the deferred deletes have been delivered, although its parent still
    // exists, so cancelling doesn't leave replies piling up.
    QVERIFY(reply.isNull());

    // A second cancel of the same wdid and one of an unknown wdid both return false and leave task
    // 6 in place.
    QVERIFY(!records.cancel(QStringLiteral("5")));
    QVERIFY(!records.cancel(QStringLiteral("7")));
    QCOMPARE(wdids(records.tasks()), QStringList{"6"});
    // The display entry stays, now finished and without a file.
    QCOMPARE(records.displayListJson(5),
             QStringLiteral("[{\"wdid\":5,\"name\":\"/t/missing.docx\",\"percent\":\"100\", \"deleted\":\"1\"}]"));
}

void tst_KDownloadRecords::listTexts_data()
{
    // entries is how many are added, count is how many the text is asked for.
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // Entries have wdids 11, 12, 13 (in the order added), paths /t/c/a.docx,
    // b.docx, c.docx and, as tasks, percents 40, 5, 70.
    const QString down11 = QStringLiteral("{\"wdid\":11,\"name\":\"/t/c/a.docx\",\"percent\":\"40\"}");
    const QString down12 = QStringLiteral("{\"wdid\":12,\"name\":\"/t/c/b.docx\",\"percent\":\"5\"}");
    const QString down13 = QStringLiteral("{\"wdid\":13,\"name\":\"/t/c/c.docx\",\"percent\":\"70\"}");
    const QString local11 = QStringLiteral("{\"wdid\":11,\"name\":\"/t/c/a.docx\"}");
    const QString local12 = QStringLiteral("{\"wdid\":12,\"name\":\"/t/c/b.docx\"}");
    const QString local13 = QStringLiteral("{\"wdid\":13,\"name\":\"/t/c/c.docx\"}");
    const QString disp11 = QStringLiteral("{\"wdid\":11,\"name\":\"/t/c/a.docx\",\"percent\":\"100\", \"deleted\":\"1\"}");
    const QString disp12 = QStringLiteral("{\"wdid\":12,\"name\":\"/t/c/b.docx\",\"percent\":\"100\", \"deleted\":\"1\"}");
    const QString disp13 = QStringLiteral("{\"wdid\":13,\"name\":\"/t/c/c.docx\",\"percent\":\"100\", \"deleted\":\"1\"}");

    // Without tasks the text is empty, whatever the count, and not "[]". With tasks and a count of
    // 0 it is "[]". The local and display lists give "[]" in both cases, so callers can't treat
    // the three alike.
    QTest::newRow("down-none") << "down" << 0 << 5 << "";
    QTest::newRow("down-none-count-0") << "down" << 0 << 0 << "";
    QTest::newRow("down-count-0") << "down" << 3 << 0 << "[]";
    // A negative count works like 0 and neither fails nor means "no limit".
    QTest::newRow("down-count-negative") << "down" << 3 << -4 << "[]";
    QTest::newRow("down-newest-only") << "down" << 2 << 1 << "[" + down12 + "]";
    QTest::newRow("down-fewer-than-count") << "down" << 3 << 5 << "[" + down13 + "," + down12 + "," + down11 + "]";
    // Tasks are stored oldest first but written newest first, so with three tasks a count of 2
    // gives 13 and 12 and leaves out 11.
    QTest::newRow("down-more-than-count") << "down" << 3 << 2 << "[" + down13 + "," + down12 + "]";
    QTest::newRow("local-none") << "local" << 0 << 5 << "[]";
    QTest::newRow("local-count-0") << "local" << 3 << 0 << "[]";
    QTest::newRow("local-count-negative") << "local" << 3 << -1 << "[]";
    QTest::newRow("local-fewer-than-count") << "local" << 3 << 5 << "[" + local13 + "," + local12 + "," + local11 + "]";
    QTest::newRow("local-more-than-count") << "local" << 3 << 2 << "[" + local13 + "," + local12 + "]";
    QTest::newRow("display-none") << "display" << 0 << 5 << "[]";
    QTest::newRow("display-count-0") << "display" << 3 << 0 << "[]";
    QTest::newRow("display-fewer-than-count") << "display" << 3 << 5 << "[" + disp13 + "," + disp12 + "," + disp11 + "]";
    QTest::newRow("display-more-than-count") << "display" << 3 << 1 << "[" + disp13 + "]";
}

void tst_KDownloadRecords::listTexts()
{
    QFETCH(QString, list);
    QFETCH(int, entries);
    QFETCH(int, count);
    QFETCH(QString, expected);

    KDownloadRecords records;
    // One percent per possible entry, so a row can't ask for more than three entries without a
    // longer array.
    const int percents[] = {40, 5, 70};
    for (int i = 0; i < entries; ++i) {
        const QString wdid = QString::number(11 + i);
        // The letter runs with the index: i = 2 gives c.docx and wdid 13.
        const QString path = QStringLiteral("/t/c/") + QChar('a' + i) + QStringLiteral(".docx");
        if (list == QLatin1String("down"))
            records.addTask(task(wdid, path, percents[i]));
        else if (list == QLatin1String("local"))
            records.addLocal(entry(wdid, path));
        else
            records.addDisplay(entry(wdid, path));
    }

    const QString text = list == QLatin1String("down")  ? records.downListJson(count)
                       : list == QLatin1String("local") ? records.localListJson(count)
                                                        : records.displayListJson(count);
    QCOMPARE(text, expected);
}

void tst_KDownloadRecords::displayFields_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<int>("running");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("expectedPercent");
    QTest::addColumn<QString>("expectedDeleted");

    // running: the task's percent, or -1 for no task.
    QTest::newRow("running-new-file") << "none" << 37 << false << "37" << "1";
    // A task at 0 percent is still a running task. Its "0" must not be mistaken for "no task",
    // which is written as "100".
    QTest::newRow("running-at-0") << "none" << 0 << false << "0" << "1";
    // The two fields are independent: percent comes from the task, deleted from the disk. An
    // earlier file at the path gives "0" even while a download is under way.
    QTest::newRow("running-over-earlier-file") << "file" << 37 << false << "37" << "0";
    QTest::newRow("done-file-present") << "file" << -1 << false << "100" << "0";
    QTest::newRow("done-file-deleted") << "none" << -1 << false << "100" << "1";
    // A folder at the path counts as present just like a file.
    QTest::newRow("done-folder-present") << "folder" << -1 << false << "100" << "0";
    QTest::newRow("cancelled-no-file") << "none" << 37 << true << "100" << "1";
    QTest::newRow("cancelled-earlier-file") << "file" << 37 << true << "100" << "0";
}

void tst_KDownloadRecords::displayFields()
{
    QFETCH(QString, onDisk);
    QFETCH(int, running);
    QFETCH(bool, cancelled);
    QFETCH(QString, expectedPercent);
    QFETCH(QString, expectedDeleted);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.docx"));
    if (onDisk == QLatin1String("file"))
        QVERIFY(hptest::writeFile(path, "doc"));
    else if (onDisk == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));

    KDownloadRecords records;
    records.addDisplay(entry(QStringLiteral("8"), path));
    // Another wdid with the same path. If the percent were looked up by path, 55 would appear
    // instead of the expected value.
    records.addTask(task(QStringLiteral("9"), path, 55));
    if (running >= 0)
        records.addTask(task(QStringLiteral("8"), path, running));
    if (cancelled)
        QVERIFY(records.cancel(QStringLiteral("8")));

    const QString text = records.displayListJson(1);
    // The path lies in a folder whose name changes from run to run, so the text is parsed and two
    // fields compared instead of matching a fixed string.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QVERIFY2(doc.isArray(), qPrintable(text));
    const QJsonObject o = doc.array().at(0).toObject();
    QCOMPARE(o.value(QLatin1String("percent")).toString(), expectedPercent);
    QCOMPARE(o.value(QLatin1String("deleted")).toString(), expectedDeleted);
}

void tst_KDownloadRecords::textsFollowChanges_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expectedDown");
    QTest::addColumn<QString>("expectedDisplay");

    // Every row starts from tasks 11 (40 %, @/a.docx) and 12 (5 %, @/b.docx),
    // display entries 11 and 12 (most recent first), and only @/b.docx on
    // disk; the lists are asked for before the first step and after each one.
    // "@" is the test's folder.
    const auto down = [](const char* wdid, const char* file, const char* percent) {
        // "@" is needed because rows are built before the temporary folder exists; the test puts
        // in the real path later.
        return QStringLiteral("{\"wdid\":%1,\"name\":\"@/%2\",\"percent\":\"%3\"}")
            .arg(QLatin1String(wdid), QLatin1String(file), QLatin1String(percent));
    };
    const auto display = [](const char* wdid, const char* file, const char* percent, const char* deleted) {
        return QStringLiteral("{\"wdid\":%1,\"name\":\"@/%2\",\"percent\":\"%3\", \"deleted\":\"%4\"}")
            .arg(QLatin1String(wdid), QLatin1String(file), QLatin1String(percent), QLatin1String(deleted));
    };
    const auto list = [](const QStringList& entries) { return "[" + entries.join(QLatin1Char(',')) + "]"; };
    const QString down11 = down("11", "a.docx", "40");
    const QString down12 = down("12", "b.docx", "5");
    const QString display11 = display("11", "a.docx", "40", "1");
    const QString display12 = display("12", "b.docx", "5", "0");

    QTest::newRow("unchanged") << QStringList{} << list({down12, down11}) << list({display11, display12});
    // Index 0 is task 11, which comes second in the task text because that runs newest first. The
    // display text must change as well, since it takes its percent from the task.
    QTest::newRow("percent") << QStringList{"percent 0 41"} << list({down12, down("11", "a.docx", "41")})
                             << list({display("11", "a.docx", "41", "1"), display12});
    QTest::newRow("percent-twice") << QStringList{"percent 1 6", "percent 1 7"}
                                   << list({down("12", "b.docx", "7"), down11})
                                   << list({display11, display("12", "b.docx", "7", "0")});
    QTest::newRow("task-added") << QStringList{"task 13 c.docx 0"}
                                << list({down("13", "c.docx", "0"), down12, down11}) << list({display11, display12});
    QTest::newRow("task-removed") << QStringList{"remove 0"} << list({down12})
                                  << list({display("11", "a.docx", "100", "1"), display12});
    QTest::newRow("task-cancelled") << QStringList{"cancel 12"} << list({down11})
                                    << list({display11, display("12", "b.docx", "100", "0")});
    // Removing index 0 twice empties the list, as task 12 moves to 0 after the first removal. The
    // task text becomes empty and the display entries fall back to 100.
    QTest::newRow("last-task-gone") << QStringList{"remove 0", "remove 0"} << QString()
                                    << list({display("11", "a.docx", "100", "1"), display("12", "b.docx", "100", "0")});
    QTest::newRow("task-back-after-none") << QStringList{"remove 0", "remove 0", "task 11 a.docx 3"}
                                          << list({down("11", "a.docx", "3")})
                                          << list({display("11", "a.docx", "3", "1"), display("12", "b.docx", "100", "0")});
    // Exchanging a task's reply must leave both texts as they were.
    QTest::newRow("reply-set") << QStringList{"reply 1"} << list({down12, down11}) << list({display11, display12});
    QTest::newRow("display-added") << QStringList{"display 13 c.docx"} << list({down12, down11})
                                   << list({display("13", "c.docx", "100", "1"), display11, display12});
    QTest::newRow("display-moved") << QStringList{"display 12 b.docx"} << list({down12, down11})
                                   << list({display12, display11});
    // With both files on disk, moving 12 changes nothing but the order: no field of either entry
    // differs, yet the text must follow.
    QTest::newRow("display-moved-both-on-disk") << QStringList{"create a.docx", "display 12 b.docx"}
                                                << list({down12, down11})
                                                << list({display12, display("11", "a.docx", "40", "0")});
    QTest::newRow("display-added-count-1") << QStringList{"count 1", "display 13 c.docx"} << list({down12})
                                           << list({display("13", "c.docx", "100", "1")});
    // The entry keeps its place and its percent of 40, which belongs to the wdid. Only deleted
    // turns to 0, since b.docx exists.
    QTest::newRow("display-path") << QStringList{"path 11 b.docx"} << list({down12, down11})
                                  << list({display("11", "b.docx", "40", "0"), display12});
    QTest::newRow("display-path-not-on-disk") << QStringList{"path 11 c.docx"} << list({down12, down11})
                                              << list({display("11", "c.docx", "40", "1"), display12});
    // The file appears without any call on the records, so the text has to follow the disk and not
    // just changes made through the methods.
    QTest::newRow("file-created") << QStringList{"create a.docx"} << list({down12, down11})
                                  << list({display("11", "a.docx", "40", "0"), display12});
    QTest::newRow("file-deleted") << QStringList{"delete b.docx"} << list({down12, down11})
                                  << list({display11, display("12", "b.docx", "5", "1")});
    // Asking between the two steps shows the file as gone, so the final text must also recover
    // from that.
    QTest::newRow("file-deleted-and-back") << QStringList{"delete b.docx", "create b.docx"} << list({down12, down11})
                                           << list({display11, display12});
    QTest::newRow("count-smaller") << QStringList{"count 1"} << list({down12}) << list({display11});
    QTest::newRow("count-larger") << QStringList{"count 1", "count 9"} << list({down12, down11})
                                  << list({display11, display12});
    QTest::newRow("count-smaller-no-files") << QStringList{"delete b.docx", "count 1"} << list({down12})
                                            << list({display11});
    QTest::newRow("count-zero") << QStringList{"count 0"} << "[]" << "[]";
    // With a count of 1, task 12 at index 1 is the one task in the text, while the display text
    // shows just 11 and stays the same.
    QTest::newRow("count-smaller-then-percent") << QStringList{"count 1", "percent 1 6"}
                                                << list({down("12", "b.docx", "6")}) << list({display11});
}

void tst_KDownloadRecords::textsFollowChanges()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expectedDown);
    QFETCH(QString, expectedDisplay);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString at = dir.path();
    QVERIFY(hptest::writeFile(at + QStringLiteral("/b.docx"), "earlier"));
    KDownloadRecords records;
    records.addTask(task(QStringLiteral("11"), at + QStringLiteral("/a.docx"), 40));
    records.addTask(task(QStringLiteral("12"), at + QStringLiteral("/b.docx"), 5));
    records.addDisplay(entry(QStringLiteral("12"), at + QStringLiteral("/b.docx")));
    // Added last, so 11 stands in front of 12 in the display list.
    records.addDisplay(entry(QStringLiteral("11"), at + QStringLiteral("/a.docx")));

    int count = 5;
    int asked = 0;
    // The results are thrown away on purpose. Asking after each step means that a text kept from
    // an earlier call would turn up stale in the final comparison. count is captured by reference,
    // so a "count" step affects the next call.
    const auto ask = [&] {
        records.downListJson(count);
        records.displayListJson(count);
        ++asked;
    };
    ask();
    for (const QString& step : steps) {
        // A step is an operation followed by its arguments, split at spaces, so file names in the
        // table can't contain any.
        const QStringList w = step.split(QLatin1Char(' '));
        const QString& op = w.at(0);
        if (op == QLatin1String("percent"))
            records.setTaskPercent(w.at(1).toInt(), w.at(2).toInt());
        else if (op == QLatin1String("task"))
            QVERIFY(records.addTask(task(w.at(1), at + QLatin1Char('/') + w.at(2), w.at(3).toInt())));
        else if (op == QLatin1String("remove"))
            records.removeTaskAt(w.at(1).toInt());
        else if (op == QLatin1String("cancel"))
            QVERIFY(records.cancel(w.at(1)));
        else if (op == QLatin1String("reply"))
            records.setTaskReply(w.at(1).toInt(), new FakeReply(&m_replies));
        else if (op == QLatin1String("display"))
            records.addDisplay(entry(w.at(1), at + QLatin1Char('/') + w.at(2)));
        else if (op == QLatin1String("path"))
            records.setDisplayPath(w.at(1), at + QLatin1Char('/') + w.at(2));
        else if (op == QLatin1String("create"))
            QVERIFY(hptest::writeFile(at + QLatin1Char('/') + w.at(1), "new"));
        else if (op == QLatin1String("delete"))
            QVERIFY(QFile::remove(at + QLatin1Char('/') + w.at(1)));
        else if (op == QLatin1String("count"))
            count = w.at(1).toInt();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        ask();
    }

    const auto withFolder = [&at](QString text) { return text.replace(QLatin1Char('@'), at); };
    // Nothing has changed since the last ask(), so this also checks that a repeated call gives the
    // right text.
    const QString down = records.downListJson(count);
    const QString display = records.displayListJson(count);
    QVERIFY2(down == withFolder(expectedDown),
             qPrintable(QStringLiteral("down list after %1 calls: %2").arg(asked).arg(down)));
    QVERIFY2(display == withFolder(expectedDisplay),
             qPrintable(QStringLiteral("display list after %1 calls: %2").arg(asked).arg(display)));
}

void tst_KDownloadRecords::escaping_data()
{
    QTest::addColumn<QString>("wdid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "123" << "/t/a b.docx" << R"([{"wdid":123,"name":"/t/a b.docx"}])";
    QTest::newRow("wdid-zero") << "0" << "/a" << R"([{"wdid":0,"name":"/a"}])";
    // A wdid is written as a bare number if it has at most 15 ASCII digits and no leading zero,
    // except for "0" itself. JSON readers often use doubles, which hold whole numbers exactly up
    // to 9007199254740992, so any 15 digits survive while some 16-digit values would not.
    QTest::newRow("wdid-15-digits") << "123456789012345" << "/a" << R"([{"wdid":123456789012345,"name":"/a"}])";
    QTest::newRow("wdid-16-digits") << "1234567890123456" << "/a" << R"([{"wdid":"1234567890123456","name":"/a"}])";
    // JSON doesn't allow numbers with leading zeros, and a reader would lose the zero, so the wdid
    // is quoted.
    QTest::newRow("wdid-leading-zero") << "0123" << "/a" << R"([{"wdid":"0123","name":"/a"}])";
    QTest::newRow("wdid-double-zero") << "00" << "/a" << R"([{"wdid":"00","name":"/a"}])";
    QTest::newRow("wdid-empty") << "" << "/a" << R"([{"wdid":"","name":"/a"}])";
    QTest::newRow("wdid-letters") << "12a" << "/a" << R"([{"wdid":"12a","name":"/a"}])";
    QTest::newRow("wdid-negative") << "-1" << "/a" << R"([{"wdid":"-1","name":"/a"}])";
    QTest::newRow("wdid-fraction") << "1.5" << "/a" << R"([{"wdid":"1.5","name":"/a"}])";
    // These characters are digits to Unicode but not to JSON, so a check such as QChar::isDigit()
    // would let them through unquoted.
    QTest::newRow("wdid-fullwidth-digits") << QString::fromUtf8("１２") << "/a"
                                           << QString::fromUtf8(R"([{"wdid":"１２","name":"/a"}])");
    // The quotes inside the wdid are escaped, so it can't end its own string and add a key "x" to
    // the object.
    QTest::newRow("wdid-quote") << "1\",\"x\":\"" << "/a" << R"([{"wdid":"1\",\"x\":\"","name":"/a"}])";
    QTest::newRow("path-double-quote") << "1" << "/t/a\"b.docx" << R"([{"wdid":1,"name":"/t/a\"b.docx"}])";
    QTest::newRow("path-backslash") << "1" << "C:\\t\\a.docx" << R"([{"wdid":1,"name":"C:\\t\\a.docx"}])";
    QTest::newRow("path-trailing-backslash") << "1" << "/t/a\\" << R"([{"wdid":1,"name":"/t/a\\"}])";
    QTest::newRow("path-line-breaks") << "1" << "/t/a\r\nb\t" << R"([{"wdid":1,"name":"/t/a\r\nb\t"}])";
    QTest::newRow("path-control-chars") << "1" << QString::fromLatin1("/t/\x01\x1f\b\f")
                                        << R"([{"wdid":1,"name":"/t/\u0001\u001f\b\f"}])";
    // JSON allows both characters inside strings, but older JavaScript treats them as line ends in
    // a string literal, so they are written as escapes.
    QTest::newRow("path-line-separator") << "1" << QString(QChar(0x2028)) + QChar(0x2029)
                                         << R"([{"wdid":1,"name":"\u2028\u2029"}])";
    QTest::newRow("path-non-ascii") << "1" << QString::fromUtf8("/t/模板合集/é.zip")
                                    << QString::fromUtf8(R"([{"wdid":1,"name":"/t/模板合集/é.zip"}])");
    // Filling a pattern with chained arg() calls would replace the %2 that came in with the wdid
    // or path. Both must come out unchanged.
    QTest::newRow("path-placeholders") << "%2" << "/t/%1%2%3%4.docx" << R"([{"wdid":"%2","name":"/t/%1%2%3%4.docx"}])";
}

void tst_KDownloadRecords::escaping()
{
    QFETCH(QString, wdid);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    KDownloadRecords records;
    records.addTask(task(wdid, path, 42));
    records.addLocal(entry(wdid, path));
    records.addDisplay(entry(wdid, path));
    // Just the local text is compared literally; the other two carry extra fields and are checked
    // by parsing.
    QCOMPARE(records.localListJson(1), expected);

    // Every list reads back as what was stored.
    const QString texts[] = {records.downListJson(1), records.localListJson(1), records.displayListJson(1)};
    for (const QString& text : texts) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(text));
        const QJsonObject o = doc.array().at(0).toObject();
        const QJsonValue w = o.value(QLatin1String("wdid"));
        // Brings a numeric wdid back to text. The 'f' format with no decimals prints
        // 123456789012345 in full, where the default would give an exponent.
        QCOMPARE(w.isDouble() ? QString::number(w.toDouble(), 'f', 0) : w.toString(), wdid);
        QCOMPARE(o.value(QLatin1String("name")).toString(), path);
        // The local text has no percent. The other two must both show the 42 of the task, as the
        // display entry shares its wdid.
        if (o.contains(QLatin1String("percent")))
            QCOMPARE(o.value(QLatin1String("percent")).toString(), QStringLiteral("42"));
    }
}

// The .moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would not be compiled in.
HP_TEST_MAIN(tst_KDownloadRecords)
#include "tst_kdownloadrecords.moc"
