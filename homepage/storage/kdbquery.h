#pragma once

#include "storage/cppsqlite3query.h"

#include <QString>

// The result of one facade query, standing on its first row or at the end.
class KDBQuery
{
public:
    KDBQuery();
    ~KDBQuery();
    Q_DISABLE_COPY(KDBQuery)

    // True at the end, and for a query that holds no statement.
    bool eof();
    // nullValue for SQL NULL and on any failure.
    QString getStringField(const QString& fieldName, const QString& nullValue = QString());

private:
    friend class KDB;
    CppSQLite3Query m_query;
};
