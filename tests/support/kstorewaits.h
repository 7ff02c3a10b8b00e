#pragma once

#include "klogcapture.h"

#include "storage/kdb.h"

#include <QString>

#include <chrono>

// Puts a sleeper into the page store that spends no time: it adds up the
// waits for a lock or a turn and, given a log, notes each pause before a retry there,
// in order. The real sleeper goes back with the object. For tests that link
// the store.
class KStoreWaits
{
public:
    explicit KStoreWaits(KLogCapture* log = nullptr)
        : m_previous(KDB::instance()->setSleeper([this, log](KDB::Wait why, std::chrono::microseconds length) {
            if (why != KDB::Wait::BeforeRetry)
                m_lockWait += length;
            else if (log)
                log->note(QStringLiteral("<pause %1 ms>")
                              .arg(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()));
        }))
    {
    }
    ~KStoreWaits() { KDB::instance()->setSleeper(m_previous); }
    Q_DISABLE_COPY(KStoreWaits)

    // Milliseconds spent waiting for a lock since the last call.
    qint64 takeLockWaitMs()
    {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_lockWait).count();
        m_lockWait = std::chrono::microseconds(0);
        return ms;
    }

private:
    KDB::Sleeper m_previous;
    std::chrono::microseconds m_lockWait {0};
};
