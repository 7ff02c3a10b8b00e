#pragma once

#include "storage/cppsqlite3db.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <functional>

class KDBQuery;

Q_DECLARE_LOGGING_CATEGORY(lcHomepageDb)

// The database facade: one connection per process. Catches every exception
// of the wrapper, answers with results and logs each failure as one warning
// of the category "homepage.db".
//
// Statements are the program's own texts; every value goes in as a bound
// parameter ("?" in the text, the values in the order of the marks). A
// QString is bound as text (NULs included; text that is not valid UTF-16 is
// refused), a number or bool as an integer, an invalid QVariant as NULL.
class KDB
{
public:
    static KDB* instance();

    // Opens the file (created when missing); a damaged or foreign file is
    // deleted and replaced by an empty database.
    bool open(const QString& path);
    // 0 on success, otherwise the error code (1 for a foreign exception).
    int init(const QString& path);
    void close();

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

    // One change statement, retried once after a pause of a second when it
    // fails.
    bool execDML(const QString& sql, const QVariantList& values = QVariantList());
    bool _tryExecDML(const QString& sql, const QVariantList& values = QVariantList());
    // On failure result is left as it was.
    bool execQuery(const QString& sql, KDBQuery& result, const QVariantList& values = QVariantList());

    // Runs work, which reads and changes through this facade, as one change:
    // the write lock is taken first, so that no other process can slip in
    // between a read and the change that depends on it. Committed when work
    // answers true, rolled back otherwise; retried once after the pause like
    // a single change. Inside a transaction that the caller began, work runs
    // once as part of it.
    bool execTransaction(const std::function<bool()>& work);
    // The same without waiting for the disk to keep the change: for what is
    // made again when it is lost (the empty tables of a new store), never for
    // data. Later changes are flushed as before.
    bool execUnflushedTransaction(const std::function<bool()>& work);

    // How the pause before a retry is spent; answers the sleeper it replaces.
    using Sleeper = std::function<void(int milliseconds)>;
    Sleeper setSleeper(Sleeper sleeper);

private:
    KDB();
    ~KDB();
    Q_DISABLE_COPY(KDB)

    bool isCorrupt();
    bool recreate(const QString& path);
    bool change(const QString& sql, const QVariantList& values);
    bool tryTransaction(const std::function<bool()>& work);

    CppSQLite3DB m_db;
    QMutex m_mutex; // held while a change statement or a transaction runs
    bool m_inTransaction = false;
    Sleeper m_sleeper;
};
