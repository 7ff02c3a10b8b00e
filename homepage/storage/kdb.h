#pragma once

#include "storage/cppsqlite3db.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QString>

class KDBQuery;

Q_DECLARE_LOGGING_CATEGORY(lcHomepageDb)

// The database facade: one connection per process. Catches every exception
// of the wrapper, answers with results and logs each failure as one warning
// of the category "homepage.db".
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
    bool insert(const QString& table, const QString& columns, const QString& values);
    // An empty condition selects, changes or deletes every row.
    bool update(const QString& table, const QString& assignments, const QString& where);
    bool remove(const QString& table, const QString& where);
    bool query(const QString& table, KDBQuery& result, const QString& where, const QString& suffix);
    bool queryOne(const QString& table, KDBQuery& result, const QString& where, const QString& extra);

    // One change statement, retried once after a second when it fails.
    bool execDML(const QString& sql);
    bool _tryExecDML(const QString& sql);
    // On failure result is left as it was.
    bool execQuery(const QString& sql, KDBQuery& result);

    // For use inside a single-quoted SQL literal: every single quote doubled.
    static QString escapeText(const QString& text);

    // One warning line; longer messages are cut at 1022 bytes.
    static void debugLog(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

private:
    KDB();
    ~KDB();
    Q_DISABLE_COPY(KDB)

    bool isCorrupt();
    bool recreate(const QString& path);

    CppSQLite3DB m_db;
    QMutex m_mutex; // held while a change statement runs
};
