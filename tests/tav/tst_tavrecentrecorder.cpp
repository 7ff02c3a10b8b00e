#include "hptest.h"
#include "klogcapture.h"

#include "tav/kxfilelock.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxrecentdocumentswatcher.h"
#include "tav/kxrecentrecorder.h"
#include "tav/kxsavefile.h"
#include "tav/kxthumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The list as the desktop's other programs leave it; @DIR@ is the row's folder.
QByteArray othersFixture()
{
    static const QByteArray text = hptest::readFile(QFINDTESTDATA("others.xbel")).trimmed();
    return text;
}

QByteArray bookmark(const QString& path, int i)
{
    const QByteArray href = QUrl::fromLocalFile(path).toEncoded();
    const QByteArray when = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC).toString(Qt::ISODate).toLatin1();
    return "  <bookmark href=\"" + href + "\" added=\"" + when + "\" modified=\"" + when + "\" visited=\"" + when
           + "\">\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
             "        <mime:mime-type type=\"text/plain\"/>\n        <bookmark:applications>\n"
             "          <bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\" modified=\""
           + when + "\" count=\"1\"/>\n        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Counts the times a file of the folder is given its name by a rename, as
// every whole write of the list does.
class RenameCounter
{
public:
    RenameCounter(const QString& folder, const QString& name) : m_name(QFile::encodeName(name))
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RenameCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    int count()
    {
        alignas(struct inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};
} // namespace

class tst_TavRecentRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void burstIsOneOrTwoWrites();
    void readOnlyListToldOnce_data();
    void readOnlyListToldOnce();
    void lockLeftByACrash_data();
    void lockLeftByACrash();
    void quitWritesPending();
    void watchersHearAfterTheWrite_data();
    void watchersHearAfterTheWrite();

private:
    QString file(const QString& name)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        hptest::writeFile(path, "content of " + name.toUtf8());
        return path;
    }
    QByteArray others() const
    {
        return othersFixture().replace("@DIR@", QUrl::fromLocalFile(m_dir).toEncoded());
    }
    QString list() const { return KxRecentDocuments::defaultFilePath(); }
    QMap<QString, QByteArray> listed() const { return hptest::xbelEntries(hptest::readFile(list())); }
    // Every entry of the fixture is there as it was.
    void verifyOthersKept() const
    {
        const QMap<QString, QByteArray> now = listed();
        const QMap<QString, QByteArray> kept = hptest::xbelEntries(others());
        for (auto it = kept.begin(); it != kept.end(); ++it)
            QCOMPARE(now.value(it.key()), it.value());
    }

    QString m_dir;
};

// Every row has a list and documents of its own.
void tst_TavRecentRecorder::init()
{
    const QString row = hptest::rootDir() + QStringLiteral("/rows/") + QString::fromLatin1(QTest::currentTestFunction())
                        + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    m_dir = row + QStringLiteral("/docs");
    QVERIFY(QDir().mkpath(m_dir));
    qputenv("XDG_DATA_HOME", QFile::encodeName(row + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(row + QStringLiteral("/cache")));
    KxRecentRecorder::instance()->setInterval(KxRecentRecorder::IntervalMs);
}

// Nothing a row handed over comes after it; a child leaves it to its end.
void tst_TavRecentRecorder::cleanup()
{
    if (!hptest::isChild())
        QVERIFY(KxRecentDocuments::writePending(10000));
}

// Twenty documents opened at once: the list is written once at the first,
// once more for the rest, and holds all of them and what was there before.
void tst_TavRecentRecorder::burstIsOneOrTwoWrites()
{
    QVERIFY(hptest::writeFile(list(), others()));
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths << file(QStringLiteral("burst-%1.vrd").arg(i));
    RenameCounter writes(QFileInfo(list()).absolutePath(), QFileInfo(list()).fileName());
    QVERIFY2(writes.isValid(), std::strerror(errno));

    const KxRecentDocuments recent;
    for (const QString& path : qAsConst(paths))
        recent.recordInBackground(path);
    QVERIFY(KxRecentDocuments::writePending(10000));

    const int count = writes.count();
    QVERIFY2(count == 1 || count == 2, qPrintable(QString::number(count)));
    const QMap<QString, QByteArray> now = listed();
    QStringList missing;
    for (const QString& path : qAsConst(paths)) {
        const QByteArray entry = now.value(hptest::fileUri(path));
        if (!entry.contains("name=\"vrd\"") || !entry.contains("count=\"1\""))
            missing << QFileInfo(path).fileName();
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    verifyOthersKept();
    QCOMPARE(now.size(), hptest::xbelEntries(others()).size() + paths.size());
}

void tst_TavRecentRecorder::readOnlyListToldOnce_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("read-only-0444") << false;
    QTest::newRow("link-to-read-only") << true;
}

// The user made the list read-only: nothing is written, as root too, and
// the log says so once however many documents come.
void tst_TavRecentRecorder::readOnlyListToldOnce()
{
    QFETCH(bool, throughLink);
    QString real = list();
    QVERIFY(QDir().mkpath(QFileInfo(list()).absolutePath()));
    if (throughLink) {
        real = m_dir + QStringLiteral("/synced.xbel");
        QVERIFY(QFile::link(real, list()));
    }
    QVERIFY(hptest::writeFile(real, others()));
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0444), 0);
    KLogCapture log("tav.shell", QStringLiteral("recent files:"));

    const KxRecentDocuments recent;
    for (int i = 0; i < 3; ++i) {
        recent.recordInBackground(file(QStringLiteral("letter-%1.vrd").arg(i)));
        QVERIFY(KxRecentDocuments::writePending(10000));
    }
    QCOMPARE(hptest::readFile(real), others());
    QCOMPARE(QString::number(modeOf(real), 8), QStringLiteral("444"));
    QCOMPARE(QFileInfo(list()).isSymLink(), throughLink);
    const QStringList told = log.lines();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(KxSaveFile::reasonText(KxSaveFile::ReadOnlyFile)), qPrintable(told.first()));
}

void tst_TavRecentRecorder::lockLeftByACrash_data()
{
    QTest::addColumn<QString>("left"); // "killed-holder", "old-lock-file", "running-holder"
    QTest::addColumn<bool>("free");
    QTest::newRow("holder-killed") << "killed-holder" << true;
    // What an earlier build's lock left: the number of a process long gone.
    QTest::newRow("old-lock-file-of-a-crash") << "old-lock-file" << true;
    // The other side: a holder that stays is waited for only so long.
    QTest::newRow("holder-still-running") << "running-holder" << false;
}

// A lock file nobody holds is free at once, whatever it holds; the list is
// written under the lock, and nothing of it stays beside the list.
void tst_TavRecentRecorder::lockLeftByACrash()
{
    QFETCH(QString, left);
    QFETCH(bool, free);
    QVERIFY(hptest::writeFile(list(), others()));
    const QString lockPath = list() + QStringLiteral(".lock");
    QProcess holder;
    if (left == QLatin1String("old-lock-file")) {
        QVERIFY(hptest::writeFile(lockPath, "4194301\nsomehost\nvrd\n"));
    } else {
        // flock(1) holds the lock for as long as cat runs; until the command
        // says so, flock's child may hold the lock's file too.
        holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), lockPath, QStringLiteral("sh"),
                                               QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
        if (!holder.waitForStarted(5000))
            QSKIP("flock(1) cannot be started");
        QByteArray said;
        for (int i = 0; i < 50 && !said.contains("held"); ++i) {
            holder.waitForReadyRead(100);
            said += holder.readAllStandardOutput();
        }
        QVERIFY2(said.contains("held"), "the other process never held the lock");
        if (left == QLatin1String("killed-holder")) {
            holder.kill();
            QVERIFY(holder.waitForFinished(5000));
        }
    }
    QVERIFY(QFileInfo::exists(lockPath));
    {
        KxFileLock probe(lockPath);
        QCOMPARE(probe.tryLock(0), free);
    }

    KLogCapture log("tav.shell", QStringLiteral("recent files: going on without the lock"));
    const QString path = file(QStringLiteral("letter.vrd"));
    QString error;
    QVERIFY2(KxRecentDocuments().record(path, &error), qPrintable(error));
    QVERIFY(listed().contains(hptest::fileUri(path)));
    verifyOthersKept();
    QCOMPARE(log.lines().size(), free ? 0 : 1);
    if (free)
        QVERIFY2(!QFileInfo::exists(lockPath), "the lock file stays beside the list");
    holder.closeWriteChannel();
    holder.kill();
    holder.waitForFinished(5000);
}

// A document recorded just before the application ends is in the list
// afterwards: the end writes what waits, without waiting for the interval.
void tst_TavRecentRecorder::quitWritesPending()
{
    const QStringList parts = qEnvironmentVariable("TST_RECORDER_QUIT").split(QLatin1Char('|'));
    if (!hptest::isChild()) {
        QVERIFY(hptest::writeFile(list(), others()));
        const QString first = file(QStringLiteral("first.vrd"));
        const QString last = file(QStringLiteral("last.vrd"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TST_RECORDER_QUIT"), QStringList {list(), first, last}.join(QLatin1Char('|')));
        QVERIFY(hptest::runInChild(env));
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QByteArray> now = listed();
        QVERIFY2(now.contains(hptest::fileUri(first)), hptest::lastChildOutput().toUtf8().constData());
        QVERIFY2(now.contains(hptest::fileUri(last)), hptest::lastChildOutput().toUtf8().constData());
        verifyOthersKept();
        return;
    }
    QCOMPARE(parts.size(), 3);
    // Far longer than the run: the last record waits until the end.
    KxRecentRecorder::instance()->setInterval(600000);
    const KxRecentDocuments recent(parts.at(0));
    recent.recordInBackground(parts.at(1));
    QVERIFY(KxRecentDocuments::writePending(10000));
    recent.recordInBackground(parts.at(2));
    QTest::qWait(100);
    QVERIFY2(!hptest::readFile(parts.at(0)).contains(hptest::fileUri(parts.at(2)).toUtf8()), "written before the end");
}

void tst_TavRecentRecorder::watchersHearAfterTheWrite_data()
{
    QTest::addColumn<int>("entries");
    QTest::newRow("short-list") << 0;
    // Read again on a worker after the write.
    QTest::newRow("long-list") << 3000;
}

// When a watcher tells of the change, the list it is answered with holds the
// new entry, and the thumbnail handed over with it is there.
void tst_TavRecentRecorder::watchersHearAfterTheWrite()
{
    QFETCH(int, entries);
    QByteArray xbel = others();
    QByteArray more;
    for (int i = 0; i < entries; ++i)
        more += bookmark(m_dir + QStringLiteral("/old/notes-%1.txt").arg(i), i);
    xbel.insert(xbel.lastIndexOf("</xbel>"), more);
    QVERIFY(hptest::writeFile(list(), xbel));
    KxRecentDocumentsWatcher watcher;
    QSignalSpy changed(&watcher, &KxRecentDocumentsWatcher::changed);
    const KxRecentDocuments recent;
    QString error;
    QVERIFY(!recent.documents(KxRecentDocuments::suiteFamilies(), &error).isEmpty());
    // The watcher's first look at a long list comes and goes.
    QTest::qWait(300);
    changed.clear();

    const QString path = file(QStringLiteral("letter.vrd"));
    QImage page(181, 256, QImage::Format_RGB32);
    page.fill(Qt::white);
    KxThumbnail::writeInBackground(path, page);
    recent.recordInBackground(path);
    QVERIFY2(hptest::waitForSignal(changed, 1, 20000), "the watcher never told of the new entry");
    const QList<KxRecentDocument> newest =
        recent.newest(1, {}, KxRecentDocuments::suiteFamilies(), KxRecentDocuments::Reading::Background, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(newest.size(), 1);
    QCOMPARE(newest.first().path, path);
    QCOMPARE(KxThumbnail::validThumbnail(path), KxThumbnail::largeThumbnailPath(path));
}

HP_TEST_MAIN(tst_TavRecentRecorder)
#include "tst_tavrecentrecorder.moc"
