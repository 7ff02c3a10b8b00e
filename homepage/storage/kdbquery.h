#pragma once

#include "storage/cppsqlite3query.h"

#include <QString>

// The rows of one facade query, standing on the first or at the end.
class KDBQuery
{
public:
    KDBQuery();
    ~KDBQuery();
    Q_DISABLE_COPY(KDBQuery)

    // True at the end, and for a query that holds no result.
    bool eof();
    // Moves to the next row; false at the end.
    bool nextRow();
    // nullValue for SQL NULL and on any failure.
    QString getStringField(const QString& fieldName, const QString& nullValue = QString());

private:
    friend class KDB;
    CppSQLite3Query m_query;
};
