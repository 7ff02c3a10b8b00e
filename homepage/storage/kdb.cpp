#include "storage/kdb.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"
#include "storage/cppsqlite3statement.h"
#include "storage/kdbquery.h"

#include "tav/kxfilelock.h"
#include "tav/kxfilestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace std::chrono;

namespace {
constexpr int BusyCode = 5;       // SQLITE_BUSY
constexpr int LockedCode = 6;     // SQLITE_LOCKED
constexpr int CorruptCode = 11;   // SQLITE_CORRUPT
constexpr int NotADatabase = 26;  // SQLITE_NOTADB
// SQLite's own busy timeout sleeps ever longer between tries (up to 100 ms);
// a process that keeps writing then takes the lock again and again before the
// waiting one looks. Short, even steps find the gaps between its
// transactions: with two processes writing all the time, steps of 0.5 ms
// still let waits reach 0.4 s on a busy machine, steps of 0.1 ms stay near
// 0.1 s.
constexpr microseconds LockStep{100};

bool isLockCode(int code)
{
    return code == BusyCode || code == LockedCode;
}

// The condition 1 holds for every row, so callers can write WHERE without a special case: an empty
// condition on table t gives "DELETE FROM t WHERE 1".
QString orAll(const QString& where)
{
    return where.isEmpty() ? QStringLiteral("1") : where;
}

// A count of 3 gives "?,?,?", and 0 gives an empty text.
QString marks(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

void bind(CppSQLite3Statement& statement, const QVariantList& values)
{
    // Checked before the first bind, because SQLite runs a statement with an unbound parameter as
    // if it were NULL instead of failing.
    statement.requireParameterCount(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // Types not listed here, a double or an unsigned 64-bit number among them, go in as their
        // text. A null QString still has the type of a string, so it becomes empty text and not
        // NULL.
        switch (int(value.type())) {
        case QMetaType::UnknownType:
            statement.bindNull(i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            statement.bindInt64(i + 1, value.toLongLong());
            break;
        default: {
            const QString text = value.toString();
            statement.bindText16(i + 1, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        }
        }
    }
}
} // namespace

// What stands at a path, as far as opening it goes: the entry itself, what
// it leads to, and its folder. Access times are left out: reading is no change.
class KDB::PathMark
{
public:
    explicit PathMark(const QString& path)
        : m_entry(KxFileStamp::of(path, KxFileStamp::NoFollow))
        , m_target(KxFileStamp::of(path))
        , m_folder(KxFileStamp::of(QFileInfo(path).absolutePath()))
    {
    }

    bool exists() const { return m_entry.exists(); }
    bool isDanglingLink() const { return m_entry.isLink() && m_target.isMissing(); }
    bool isFolder() const { return m_target.isFolder(); }

    bool operator==(const PathMark& o) const
    {
        return m_entry == o.m_entry && m_target == o.m_target && m_folder == o.m_folder;
    }

private:
    KxFileStamp m_entry;
    KxFileStamp m_target;
    KxFileStamp m_folder;
};

// Bounds the lock waits of one call of the facade and of everything it runs:
// the outermost call sets them, the calls it makes share them.
class KDB::Call
{
public:
    Call(KDB& db, milliseconds lockWait)
        : m_db(db)
        , m_outer(db.m_depth++ == 0)
    {
        if (m_outer) {
            m_db.m_lockWait = db.m_heldElsewhere ? std::min(lockWait, HeldLockWait) : lockWait;
            m_db.m_lockWaited = microseconds(0);
        }
    }
    ~Call() { --m_db.m_depth; }
    Q_DISABLE_COPY(Call)

    // Whether statements may run: a store whose opening waits is opened by
    // the outermost call.
    bool usable() { return !m_outer || m_db.makeUsable(); }

private:
    KDB& m_db;
    const bool m_outer;
};

// The turn of one statement: claimed while it waits long for a lock, let go
// once it is over. None inside a transaction: the lock may be ours already,
// and the writer holding the turn may be waiting for it.
class KDB::Turn
{
public:
    explicit Turn(KDB& db)
        : m_db(db)
        , m_active(!db.m_db.inTransaction())
    {
        if (m_active)
            m_db.m_wantsTurn = true;
    }
    ~Turn()
    {
        if (!m_active)
            return;
        m_db.m_wantsTurn = false;
        if (m_db.m_turn)
            m_db.m_turn->unlock();
    }
    Q_DISABLE_COPY(Turn)

    bool active() const { return m_active; }

private:
    KDB& m_db;
    const bool m_active;
};

KDB::KDB()
    : m_sleeper([](Wait, microseconds length) { std::this_thread::sleep_for(length); })
{
    m_db.setBusyWait([this](int) { return waitForLock(); });
}

KDB::~KDB() = default;

KDB* KDB::instance()
{
    static KDB db;
    return &db;
}

QString KDB::turnPath(const QString& path)
{
    return path + QStringLiteral("-turn");
}

KDB::Sleeper KDB::setSleeper(Sleeper sleeper)
{
    Sleeper previous = std::move(m_sleeper);
    m_sleeper = std::move(sleeper);
    return previous;
}

bool KDB::waitedInFull()
{
    if (m_lockWaited < m_lockWait)
        return false;
    // Only a full wait tells of a lock held for long; none at opening does.
    if (m_lockWait > HeldLockWait)
        m_heldElsewhere = true;
    return true;
}

void KDB::spendWait(Wait why)
{
    const steady_clock::time_point before = steady_clock::now();
    m_sleeper(why, LockStep);
    m_lockWaited += std::max(LockStep, duration_cast<microseconds>(steady_clock::now() - before));
}

bool KDB::waitForLock()
{
    if (m_depth == 0 || waitedInFull())
        return false;
    m_waitedForLock = true;
    if (m_wantsTurn && m_lockWaited >= TurnAfter)
        takeTurn();
    spendWait(Wait::ForLock);
    return true;
}

// Without a turn file (a folder that cannot hold it, a link in its place)
// the store is used without turns, as before there were any.
bool KDB::turnUsable(KxFileLock& lock)
{
    if (lock.error() != KxFileLock::CannotOpen)
        return true;
    if (!m_turnWarned)
        qCWarning(lcHomepageDb, "KDB: the store is used without turns: %s", qUtf8Printable(lock.errorString()));
    m_turnWarned = true;
    return false;
}

void KDB::takeTurn()
{
    if (m_turn && !m_turn->isLocked() && !m_turn->tryLock())
        turnUsable(*m_turn);
}

// Raises SQLITE_BUSY when another process holds the turn for the rest of
// the call's wait.
void KDB::passTurn()
{
    if (!m_turnPass)
        return;
    while (!m_turnPass->tryLock()) {
        if (!turnUsable(*m_turnPass))
            return;
        if (waitedInFull())
            throw CppSQLite3Exception(BusyCode, "another process waits for its turn at the store", false);
        spendWait(Wait::ForTurn);
    }
    m_turnPass->unlock();
}

void KDB::noteFailure(const CppSQLite3Exception& e)
{
    if (isLockCode(e.errorCode()))
        m_lockFailure = true;
}

int KDB::init(const QString& path)
{
    m_openErrno = 0;
    try {
        m_db.open(path.utf16());
        return 0;
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDB::init failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
        m_openErrno = m_db.systemErrno();
        // No half-open handle: every later statement would fail with misuse.
        m_db.close();
        return e.errorCode();
    } catch (...) {
        m_db.close();
        return 1;
    }
}

// 0 when the file reads as a database, otherwise the code of the failure.
int KDB::damageProbe()
{
    try {
        m_db.hasTable("test");
        return 0;
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode();
    } catch (...) {
        return 1;
    }
}

bool KDB::open(const QString& path, const Preparation& prepare)
{
    if (m_state == State::Unavailable && path == m_path && m_unavailableMark && *m_unavailableMark == PathMark(path))
        return false;
    m_path = path;
    m_prepare = prepare;
    m_turn = std::make_unique<KxFileLock>(turnPath(path), KxFileLock::Exclusive);
    m_turnPass = std::make_unique<KxFileLock>(turnPath(path), KxFileLock::Shared);
    m_turnWarned = false;
    Call call(*this, OpenLockWait);
    return openFile() != State::Unavailable;
}

KDB::State KDB::openFile()
{
    m_db.close();
    const PathMark mark(m_path);
    // SQLite would create the missing target through the link.
    if (mark.isDanglingLink())
        return unavailable(QStringLiteral("a link to a missing file is in its place"));
    bool created = !mark.exists();
    int rc = init(m_path);
    if (rc == 0)
        rc = damageProbe();
    if (rc == CorruptCode || rc == NotADatabase) {
        m_db.close();
        if (!QDir().remove(m_path))
            return unavailable(QStringLiteral("it is damaged and cannot be deleted"));
        created = true;
        rc = init(m_path);
    }
    // A lock is neither damage nor health: the file is left as it is.
    if (isLockCode(rc))
        return deferred();
    if (rc != 0) {
        if (mark.isFolder())
            return unavailable(QStringLiteral("a folder is in its place"));
        if (m_openErrno)
            return unavailable(QString::fromLocal8Bit(std::strerror(m_openErrno)));
        return unavailable(QString::fromLatin1(CppSQLite3Exception::errorCodeName(rc)));
    }
    if (m_prepare) {
        m_lockFailure = false;
        if (!(created ? execUnflushedTransaction(m_prepare) : m_prepare()))
            return m_lockFailure ? deferred() : unavailable(QStringLiteral("its tables cannot be made"));
    }
    m_state = State::Open;
    m_heldElsewhere = false;
    return m_state;
}

KDB::State KDB::deferred()
{
    m_db.close();
    m_state = State::Deferred;
    m_lockFailure = true;
    qCWarning(lcHomepageDb, "KDB::open: %s is locked by another process; it is opened at a later call",
              qUtf8Printable(QDir::toNativeSeparators(m_path)));
    return m_state;
}

KDB::State KDB::unavailable(const QString& why)
{
    m_db.close();
    m_state = State::Unavailable;
    m_unavailableMark = std::make_unique<PathMark>(m_path);
    qCWarning(lcHomepageDb, "KDB::open: %s cannot be opened (%s); every call fails until the file changes",
              qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(why));
    return m_state;
}

bool KDB::makeUsable()
{
    switch (m_state) {
    case State::Deferred:
        return openFile() == State::Open;
    case State::Unavailable:
        return !(m_unavailableMark && *m_unavailableMark == PathMark(m_path)) && openFile() == State::Open;
    case State::Closed:
    case State::Open:
        break;
    }
    return true;
}

bool KDB::withRetry(const std::function<bool()>& attempt)
{
    m_lockFailure = false;
    if (attempt())
        return true;
    // A store that is not open has nothing to try again.
    if (!m_db.isOpen() && m_state != State::Deferred)
        return false;
    if (m_lockFailure)
        m_sleeper(Wait::BeforeRetry, RetryPause);
    m_lockFailure = false;
    return attempt();
}

void KDB::close()
{
    m_db.close();
    m_state = State::Closed;
    m_path.clear();
    m_prepare = Preparation();
    m_unavailableMark.reset();
    m_heldElsewhere = false;
    m_turn.reset();
    m_turnPass.reset();
}

bool KDB::isTableExist(const QString& name, bool& exists)
{
    exists = false;
    Call call(*this, CallLockWait);
    if (!call.usable())
        return false;
    m_waitedForLock = false;
    try {
        const Turn turn(*this);
        exists = m_db.hasTable(name.toUtf8().constData());
        if (m_waitedForLock)
            m_heldElsewhere = false;
        return true;
    } catch (const CppSQLite3Exception& e) {
        noteFailure(e);
        qCWarning(lcHomepageDb, "KDB::isTableExist failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

// Statements are composed in one pass (QString::arg with several
// arguments), so a table name or condition is never read for a placeholder.
bool KDB::createTable(const QString& name, const QString& columns)
{
    return execDML(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
}

bool KDB::ensureTable(const QString& name, const QString& columns)
{
    Call call(*this, CallLockWait);
    if (!call.usable())
        return false;
    bool exists = false;
    if (!isTableExist(name, exists))
        return false;
    return exists || createTable(name, columns);
}

bool KDB::insert(const QString& table, const QString& columns, const QVariantList& values)
{
    // The marks are counted from the values: columns "a,b" with two values give "(a,b) VALUES
    // (?,?)". SQLite refuses the statement when the two counts differ.
    return execDML(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks(values.size())), values);
}

bool KDB::update(const QString& table, const QString& assignments, const QString& where, const QVariantList& values)
{
    return execDML(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments, orAll(where)), values);
}

bool KDB::remove(const QString& table, const QString& where, const QVariantList& values)
{
    return execDML(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, orAll(where)), values);
}

bool KDB::query(const QString& table, KDBQuery& result, const QString& where, const QString& suffix,
                const QVariantList& values)
{
    // The suffix stands behind the condition, so the values for its marks come last in the list.
    return execQuery(QStringLiteral("SELECT * FROM %1 WHERE %2 %3").arg(table, orAll(where), suffix), result, values);
}

bool KDB::queryOne(const QString& table, KDBQuery& result, const QString& where, const QString& extra,
                   const QVariantList& values)
{
    // extra goes before the LIMIT, so it can hold an ORDER BY but no LIMIT of its own.
    return query(table, result, where, QStringLiteral(" %1 LIMIT 1").arg(extra), values);
}

bool KDB::change(const QString& sql, const QVariantList& values, bool takesLock)
{
    try {
        const Turn turn(*this);
        if (takesLock && turn.active())
            passTurn();
        CppSQLite3Statement statement = m_db.statement(sql.toUtf8().constData());
        bind(statement, values);
        statement.execDML();
        m_heldElsewhere = false;
        return true;
    } catch (const CppSQLite3Exception& e) {
        noteFailure(e);
        qCWarning(lcHomepageDb, "KDB::_tryExecDML failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

bool KDB::lockedChange(const QString& sql, const QVariantList& values)
{
    QMutexLocker locker(&m_mutex);
    return change(sql, values, true);
}

bool KDB::execDML(const QString& sql, const QVariantList& values)
{
    // Inside a transaction its own retry covers the whole.
    if (m_inTransaction)
        return change(sql, values);
    Call call(*this, CallLockWait);
    return withRetry([&] { return call.usable() && lockedChange(sql, values); });
}

bool KDB::_tryExecDML(const QString& sql, const QVariantList& values)
{
    if (m_inTransaction)
        return change(sql, values);
    Call call(*this, CallLockWait);
    return call.usable() && lockedChange(sql, values);
}

bool KDB::execQuery(const QString& sql, KDBQuery& result, const QVariantList& values)
{
    Call call(*this, CallLockWait);
    if (!call.usable())
        return false;
    m_waitedForLock = false;
    try {
        const Turn turn(*this);
        CppSQLite3Statement statement = m_db.statement(sql.toUtf8().constData());
        bind(statement, values);
        result.m_query = statement.query();
        if (m_waitedForLock)
            m_heldElsewhere = false;
        return true;
    } catch (const CppSQLite3Exception& e) {
        noteFailure(e);
        qCWarning(lcHomepageDb, "KDB::execQuery failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

bool KDB::execTransaction(const std::function<bool()>& work)
{
    if (m_inTransaction)
        return work();
    Call call(*this, CallLockWait);
    if (m_db.inTransaction()) {
        // The caller's own transaction: its end is the caller's to choose.
        QMutexLocker locker(&m_mutex);
        m_inTransaction = true;
        const bool ok = work();
        m_inTransaction = false;
        return ok;
    }
    return withRetry([&] { return call.usable() && tryTransaction(work); });
}

bool KDB::execUnflushedTransaction(const std::function<bool()>& work)
{
    int level = -1;
    // SQLite does not change the synchronous level inside a transaction, so level stays -1 there
    // and work runs with the usual flushing.
    if (!m_inTransaction && !m_db.inTransaction()) {
        try {
            level = m_db.scalarInt("PRAGMA synchronous");
        } catch (...) {
        }
    }
    if (level < 0 || !change(QStringLiteral("PRAGMA synchronous=OFF"), QVariantList()))
        return execTransaction(work);
    const bool ok = execTransaction(work);
    change(QStringLiteral("PRAGMA synchronous=%1").arg(level), QVariantList());
    return ok;
}

bool KDB::tryTransaction(const std::function<bool()>& work)
{
    QMutexLocker locker(&m_mutex);
    // IMMEDIATE takes the write lock at once, waiting for it as long as the
    // call may wait. A read first and the write lock after would fail
    // without waiting while another connection writes.
    if (!change(QStringLiteral("BEGIN IMMEDIATE"), QVariantList(), true))
        return false;
    m_inTransaction = true;
    bool ok = work();
    m_inTransaction = false;
    ok = ok && change(QStringLiteral("COMMIT"), QVariantList());
    // Some failures end the transaction by themselves. Rolling back takes no
    // lock, so it tells nothing of one held elsewhere.
    if (!ok && m_db.inTransaction()) {
        const bool held = m_heldElsewhere;
        change(QStringLiteral("ROLLBACK"), QVariantList());
        m_heldElsewhere = held;
    }
    return ok;
}
