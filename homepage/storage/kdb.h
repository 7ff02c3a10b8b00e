#pragma once

#include "storage/cppsqlite3db.h"
#include "storage/storagelog.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

class CppSQLite3Exception;
class KDBQuery;
class KxFileLock;

// The database facade: one connection per process. Catches every exception
// of the wrapper, answers with results and logs each failure as one warning
// of the category "homepage.db".
//
// Statements are the program's own texts; every value goes in as a bound
// parameter ("?" in the text, the values in the order of the marks). A
// QString is bound as text (NULs included; text that is not valid UTF-16 is
// refused), a number or bool as an integer, an invalid QVariant as NULL.
//
// Every call runs on the window's thread, so its waits are bounded: a lock
// that another process holds is not waited for at all while the file opens
// at start-up (OpenLockWait: the file is then opened at its first use), and
// at most CallLockWait in any other call; then the call fails. After a wait
// ran out, calls wait at most HeldLockWait until one gets through a lock
// again, so that several calls in a row are not held for the whole wait each.
//
// Processes take turns: SQLite's locks are not fair, and a process that
// writes without a pause takes the lock again before another's next look,
// call after call (a busy machine runs the other one just while the writer
// waits for the disk, holding the lock). A statement that has waited
// TurnAfter for a lock holds the turn file beside the store (turnPath) until
// it is over; every change passes the turn before it takes the write lock,
// within its own wait. Reads pass no turn: it would cost every read, and a
// read keeps no writer from the lock.
class KDB
{
public:
    static constexpr std::chrono::milliseconds OpenLockWait{0};
    static constexpr std::chrono::milliseconds CallLockWait{2000};
    static constexpr std::chrono::milliseconds HeldLockWait{50};
    static constexpr std::chrono::milliseconds RetryPause{50};
    static constexpr std::chrono::milliseconds TurnAfter{20};

    enum class State
    {
        Closed,      // never opened, or closed: calls fail with "Database not open"
        Open,
        Deferred,    // locked by another process at its opening; opened at the next call
        Unavailable, // cannot be opened; calls fail at once until the file changes
    };

    static KDB* instance();
    // The file whose lock says whose turn it is at the store at path: the
    // same for every process, never removed.
    static QString turnPath(const QString& path);

    // What makes an opened file ready for its callers (their tables): run at
    // every opening of the file, in one transaction without disk flushes
    // when the opening created the file (what is lost with the machine is
    // made again at the next start).
    using Preparation = std::function<bool()>;

    // Opens the file (created when missing) and prepares it. A damaged or
    // foreign file is deleted and replaced by an empty database. A file that
    // another process holds locked is left as it is and opened at the first
    // call that needs it: true. A file that cannot be opened (a folder or a
    // link to nothing in its place, no permission) answers false and keeps
    // no handle; it is tried again at the first call after the file, what it
    // links to or its folder changed, and not before.
    bool open(const QString& path, const Preparation& prepare = Preparation());
    void close();
    State state() const { return m_state; }

    // True when the check ran; exists is false when it did not.
    bool isTableExist(const QString& name, bool& exists);
    bool createTable(const QString& name, const QString& columns);
    // The table exists, or has been created with columns; an existing one is
    // used as it is.
    bool ensureTable(const QString& name, const QString& columns);
    // columns: "a,b,c"; one value for each column.
    bool insert(const QString& table, const QString& columns, const QVariantList& values);
    // An empty condition selects, changes or deletes every row. values fill
    // the marks of assignments, then those of where.
    bool update(const QString& table, const QString& assignments, const QString& where, const QVariantList& values);
    bool remove(const QString& table, const QString& where, const QVariantList& values = QVariantList());
    bool query(const QString& table, KDBQuery& result, const QString& where, const QString& suffix,
               const QVariantList& values = QVariantList());
    bool queryOne(const QString& table, KDBQuery& result, const QString& where, const QString& extra,
                  const QVariantList& values = QVariantList());

    // One change statement, tried once more when it fails on an open store:
    // after RetryPause when a lock stood in the way, at once otherwise.
    bool execDML(const QString& sql, const QVariantList& values = QVariantList());
    bool _tryExecDML(const QString& sql, const QVariantList& values = QVariantList());
    // On failure result is left as it was.
    bool execQuery(const QString& sql, KDBQuery& result, const QVariantList& values = QVariantList());

    // Runs work, which reads and changes through this facade, as one change:
    // the write lock is taken first, so that no other process can slip in
    // between a read and the change that depends on it. Committed when work
    // answers true, rolled back otherwise; tried once more like a single
    // change. Inside a transaction that the caller began, work runs once as
    // part of it.
    bool execTransaction(const std::function<bool()>& work);

    // How the facade spends its waits: short steps while a lock or the turn
    // is held elsewhere, and the pause before a retry. Tests replace it to
    // see the waits without spending them; answers the sleeper it replaces.
    enum class Wait
    {
        ForLock,
        ForTurn, // another process's statement has waited long: its turn first
        BeforeRetry,
    };
    using Sleeper = std::function<void(Wait why, std::chrono::microseconds length)>;
    Sleeper setSleeper(Sleeper sleeper);

private:
    class Call;
    class Turn;
    class PathMark;

    KDB();
    ~KDB();
    Q_DISABLE_COPY(KDB)

    int init(const QString& path);
    int damageProbe();
    State openFile();
    State deferred();
    State unavailable(const QString& why);
    bool makeUsable();
    bool waitForLock();
    bool waitedInFull();
    void spendWait(Wait why);
    void noteFailure(const CppSQLite3Exception& e);
    bool withRetry(const std::function<bool()>& attempt);
    // takesLock: the statement takes the write lock, after the turn.
    bool change(const QString& sql, const QVariantList& values, bool takesLock = false);
    void passTurn();
    void takeTurn();
    bool turnUsable(KxFileLock& lock);
    bool lockedChange(const QString& sql, const QVariantList& values);
    bool tryTransaction(const std::function<bool()>& work);
    bool execUnflushedTransaction(const std::function<bool()>& work);

    CppSQLite3DB m_db;
    QMutex m_mutex; // held while a change statement or a transaction runs
    bool m_inTransaction = false;
    Sleeper m_sleeper;

    State m_state = State::Closed;
    QString m_path;
    Preparation m_prepare;
    std::unique_ptr<PathMark> m_unavailableMark; // what stood at the path when it could not be opened
    int m_openErrno = 0;

    int m_depth = 0; // calls running, the outermost first
    std::chrono::microseconds m_lockWait{0};
    std::chrono::microseconds m_lockWaited{0};
    bool m_waitedForLock = false; // in the statement running
    bool m_lockFailure = false;   // a lock stood in the way in this attempt
    bool m_heldElsewhere = false; // a wait ran out, and no call got through a lock since

    std::unique_ptr<KxFileLock> m_turn;     // held while a statement of ours waits long for a lock
    std::unique_ptr<KxFileLock> m_turnPass; // taken and let go before a change begins
    bool m_wantsTurn = false;               // the statement running begins a change
    bool m_turnWarned = false;
};
