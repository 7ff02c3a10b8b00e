/*
 * Queues changes to recent-files lists and thumbnails under one mutex and writes them on a worker
 * thread. record(), remove() and writeThumbnail() fill the shared State and wake run(), which
 * takes work out, drops the mutex for the slow write and takes it again to look for more. Waiting
 * pictures go before lists, and each list has its own time before which it is not written again.
 * flush() lifts that wait and sleeps on idle until nothing is left. The destructor flushes, sets
 * stopping and then waits for the thread, both against one deadline.
 */
#include "kxrecentrecorder.h"

#include "tav/kxfilestamp.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxthumbnail.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>

namespace {
QString absolutePath(const QString& path)
{
    // Made absolute in the caller's thread, against the current folder of that moment. "." and
    // ".." go, but links are not resolved: from /home/docs, "a/../b.odt" gives /home/docs/b.odt.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

struct KxRecentRecorder::State
{
    struct List
    {
        // In the order they were handed over.
        QVector<KxRecentChange> changes;
        // Expired at first: the first record of a quiet time is written at once.
        QDeadlineTimer notBefore;
        // The last failure logged, so that a list that stays unwritable is told of once.
        QString logged;
    };
    struct Picture
    {
        QString file;
        QImage image;
        // How the file was when its picture was drawn.
        KxFileStamp stamp;
    };

    QMutex mutex;
    // Something to do, or the worker is to stop.
    QWaitCondition wake;
    // The worker has nothing to do now.
    QWaitCondition idle;
    QHash<QString, List> lists;
    QVector<Picture> pictures;
    int intervalMs = IntervalMs;
    // A count, not a flag: several threads may flush at once, and the interval is ignored until
    // the last has gone.
    int flushers = 0;
    // True while run() writes without the mutex. That work has left the queues, so without this
    // flag hasWork() would call it done too early.
    bool busy = false;
    bool stopping = false;
    // A flush at the end did not finish: the end waits no longer.
    bool gaveUp = false;

    // With mutex held.
    int pendingChanges() const
    {
        int n = 0;
        for (const List& l : lists)
            n += l.changes.size();
        return n;
    }
    bool hasWork() const { return busy || !pictures.isEmpty() || pendingChanges() > 0; }

    // With mutex held.
    void add(const QString& listPath, KxRecentChange change)
    {
        lists[listPath].changes.append(std::move(change));
        wake.wakeAll();
    }

    // Called without the mutex, with a picture already taken off the queue.
    void writePicture(const Picture& p)
    {
        // Changed since it was drawn: the picture is not of the file as it is.
        if (KxFileStamp::of(p.file) != p.stamp)
            return;
        QString error;
        if (KxThumbnail::write(p.file, p.image, &error).isEmpty())
            qCWarning(lcTavShell).noquote() << "thumbnail:" << error;
    }

    void run()
    {
        QMutexLocker lock(&mutex);
        while (!stopping) {
            if (!pictures.isEmpty()) {
                const Picture p = pictures.takeFirst();
                busy = true;
                lock.unlock();
                writePicture(p);
                lock.relock();
                busy = false;
                continue;
            }
            // Finds a list that may be written now, or else the shortest wait: with 700 ms and 300
            // ms left on two lists, sleepMs is 300. It stays -1 when no list has changes.
            QString due;
            qint64 sleepMs = -1;
            for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
                if (it->changes.isEmpty())
                    continue;
                if (flushers > 0 || it->notBefore.hasExpired()) {
                    due = it.key();
                    break;
                }
                const qint64 left = it->notBefore.remainingTime();
                sleepMs = sleepMs < 0 ? left : qMin(sleepMs, left);
            }
            if (!due.isEmpty()) {
                QVector<KxRecentChange> changes;
                // The swap leaves an empty queue behind, so changes added during the write gather
                // for the next one.
                changes.swap(lists[due].changes);
                // Counted from the start of the write: with an interval of 1000 ms and a write of
                // 300 ms, the next may start 700 ms after this one ends.
                lists[due].notBefore = QDeadlineTimer(intervalMs);
                busy = true;
                lock.unlock();
                QString error;
                const bool ok = KxRecentDocuments(due).apply(changes, &error);
                lock.relock();
                busy = false;
                // Looked up again, since add() may have put other lists into the hash while the
                // mutex was free.
                QString& logged = lists[due].logged;
                const int removals = int(std::count_if(changes.cbegin(), changes.cend(), [](const KxRecentChange& c) {
                    return c.kind == KxRecentChange::Remove;
                }));
                if (ok) {
                    // Forgotten on success, so the same failure is logged again if it comes back.
                    logged.clear();
                } else if (error != logged || removals > 0) {
                    // A removal was answered as done: its failure is told every time.
                    QStringList lost;
                    // Five changes with two removals give "3 not recorded, 2 not removed".
                    if (changes.size() > removals)
                        lost << QStringLiteral("%1 not recorded").arg(changes.size() - removals);
                    if (removals > 0)
                        lost << QStringLiteral("%1 not removed").arg(removals);
                    qCWarning(lcTavShell).noquote()
                        << "recent files:" << error << QStringLiteral("(%1)").arg(lost.join(QStringLiteral(", ")));
                    logged = error;
                }
                continue;
            }
            // Also reached while lists only wait for their time, so flush() checks hasWork() again
            // after each wake.
            idle.wakeAll();
            if (sleepMs < 0)
                wake.wait(&mutex);
            else
                wake.wait(&mutex, QDeadlineTimer(sleepMs));
        }
        // Lets a flush() that still waits see stopping and return.
        idle.wakeAll();
    }
};

KxRecentRecorder::KxRecentRecorder(QObject* parent) : QObject(parent), d(std::make_shared<State>())
{
    // The thread keeps the state alive should it outlive us at the very end.
    const std::shared_ptr<State> state = d;
    m_thread.reset(QThread::create([state] { state->run(); }));
    m_thread->setObjectName(QStringLiteral("recent files"));
    m_thread->start(QThread::LowPriority);
}

namespace {
QPointer<KxRecentRecorder>& theRecorder()
{
    // The QPointer turns null when the application deletes the recorder, so later callers get null
    // and not a dangling pointer.
    static QPointer<KxRecentRecorder> recorder;
    return recorder;
}
} // namespace

KxRecentRecorder* KxRecentRecorder::instance()
{
    QPointer<KxRecentRecorder>& recorder = theRecorder();
    if (!recorder && QCoreApplication::instance())
        recorder = new KxRecentRecorder(QCoreApplication::instance());
    return recorder;
}

bool KxRecentRecorder::flushExisting(int timeoutMs)
{
    KxRecentRecorder* recorder = theRecorder();
    // No recorder means nothing was ever queued, which counts as flushed; none is made just to
    // ask.
    return !recorder || recorder->flush(timeoutMs);
}

void KxRecentRecorder::writePendingAtQuit()
{
    KxRecentRecorder* recorder = theRecorder();
    // After a wait of QuitWaitMs in vain, gaveUp keeps the destructor from waiting that long a
    // second time.
    if (recorder && !recorder->flush(QuitWaitMs)) {
        QMutexLocker lock(&recorder->d->mutex);
        recorder->d->gaveUp = true;
    }
}

KxRecentRecorder::~KxRecentRecorder()
{
    bool gaveUp = false;
    {
        QMutexLocker lock(&d->mutex);
        gaveUp = d->gaveUp;
    }
    // Shared by the flush and the wait for the thread: if the flush takes 1500 of the 2000 ms, the
    // thread gets the other 500 and 100 more.
    const QDeadlineTimer deadline(gaveUp ? 0 : QuitWaitMs);
    flush(int(qMax<qint64>(0, deadline.remainingTime())));
    {
        QMutexLocker lock(&d->mutex);
        // Counts what is still queued; a write under way has already left the queues.
        const int lost = d->pendingChanges() + d->pictures.size();
        if (lost > 0)
            qCWarning(lcTavShell) << "recent files: the application ends before" << lost
                                  << "entries and thumbnails are written";
        d->stopping = true;
        d->wake.wakeAll();
    }
    // Destroying a QThread that still runs aborts the process, so on a timeout the object is
    // released and left behind.
    if (!m_thread->wait(qMax<qint64>(0, deadline.remainingTime()) + 100)) {
        // A write that hangs on the disk: the process ends around it.
        qCWarning(lcTavShell) << "recent files: a write did not end in time";
        (void)m_thread.release();
    }
}

void KxRecentRecorder::record(const QString& listPath, const QString& file)
{
    QMutexLocker lock(&d->mutex);
    // The time is taken with the mutex held, so the queue order and the order of the times agree.
    d->add(listPath, {KxRecentChange::Record, absolutePath(file), QDateTime::currentDateTimeUtc()});
}

void KxRecentRecorder::remove(const QString& listPath, const QString& file)
{
    QMutexLocker lock(&d->mutex);
    d->add(listPath, {KxRecentChange::Remove, absolutePath(file), QDateTime()});
}

void KxRecentRecorder::writeThumbnail(const QString& file, const QImage& picture)
{
    const QString path = absolutePath(file);
    // The stamp is taken before the lock, so that looking at the file does not hold up the worker.
    // writePicture() compares it with the file's stamp at writing time.
    State::Picture p {path, picture, KxFileStamp::of(path)};
    QMutexLocker lock(&d->mutex);
    // Only the latest picture of a file is worth writing.
    for (State::Picture& waiting : d->pictures) {
        if (waiting.file == path) {
            // Takes the place of the older picture in the queue; the worker was already woken for
            // that one.
            waiting = std::move(p);
            return;
        }
    }
    d->pictures.append(std::move(p));
    d->wake.wakeAll();
}

bool KxRecentRecorder::flush(int timeoutMs)
{
    QMutexLocker lock(&d->mutex);
    ++d->flushers;
    d->wake.wakeAll();
    // A negative timeout becomes 0, since QDeadlineTimer takes -1 as forever. With 0 this only
    // reports whether work is left.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    while (d->hasWork() && !d->stopping) {
        if (!d->idle.wait(&d->mutex, deadline))
            break;
    }
    --d->flushers;
    return !d->hasWork();
}

void KxRecentRecorder::setInterval(int ms)
{
    QMutexLocker lock(&d->mutex);
    // Counts from the next write on; a wait already set for a list is not shortened.
    d->intervalMs = qMax(0, ms);
}
