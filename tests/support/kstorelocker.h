#pragma once

#include <QProcess>
#include <QString>

// Another process holding a database file locked: a connection of its own in
// a transaction (hp_storelocker), from lock() until unlock() or the end of
// this object.
class KStoreLocker
{
public:
    enum Lock
    {
        ReadsAndWrites, // an exclusive transaction: nothing gets through
        Writes,         // a write transaction: others may still read
    };

    KStoreLocker() = default;
    ~KStoreLocker();
    Q_DISABLE_COPY(KStoreLocker)

    // Returns once the lock is held; false, with errorString(), when it is not.
    bool lock(const QString& path, Lock kind = ReadsAndWrites);
    // Ends the transaction and waits for the process to end.
    bool unlock();
    QString errorString() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};
