/*
 * Hashes data on a worker thread that is fed through a queue limited by its byte count. addData()
 * copies each piece into the queue and starts the worker on the first one; result() lets the
 * worker empty the queue and joins it, while the destructor makes it stop early. The mutex guards
 * the queue, the count and both end flags. The hash needs no lock, as the worker alone uses it
 * until the join.
 */
#include "download/kbackgroundhash.h"

#include <QCryptographicHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
constexpr qint64 MaxQueued = qint64(1) << 20;
} // namespace

struct KBackgroundHash::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    qint64 queued = 0;
    bool closing = false;
    bool abandoned = false;
    QCryptographicHash hash {QCryptographicHash::Md5};
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !queue.empty() || closing || abandoned; });
            if (abandoned || (queue.empty() && closing))
                return;
            QByteArray chunk = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            hash.addData(chunk);
            lock.lock();
            // Subtracted after hashing, so the piece in work still counts towards the limit. The
            // same condition wakes an addData() that waits for room.
            queued -= chunk.size();
            changed.notify_all();
        }
    }
};

KBackgroundHash::KBackgroundHash()
    : d(std::make_unique<State>())
{
}

KBackgroundHash::~KBackgroundHash()
{
    if (!d->thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->abandoned = true;
    }
    d->changed.notify_all();
    d->thread.join();
}

void KBackgroundHash::addData(const char* data, int length)
{
    if (length <= 0)
        return;
    if (!d->thread.joinable())
        d->thread = std::thread([state = d.get()] { state->run(); });
    std::unique_lock<std::mutex> lock(d->mutex);
    // The limit is tested before the new piece is added, so the last piece may pass it.
    d->changed.wait(lock, [this] { return d->queued < MaxQueued; });
    d->queue.emplace_back(data, length);
    d->queued += length;
    lock.unlock();
    d->changed.notify_all();
}

QByteArray KBackgroundHash::result()
{
    if (d->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(d->mutex);
            d->closing = true;
        }
        d->changed.notify_all();
        d->thread.join();
    }
    // Without any data no thread was started, and this is the digest of an empty input.
    return d->hash.result();
}
