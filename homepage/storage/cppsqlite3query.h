#pragma once

#include <QByteArray>
#include <QVector>

struct sqlite3_stmt;

// The rows that a statement gave, read to its end when it ran, so that no
// statement (and no read lock) outlives the call that ran it. The query
// stands on its first row, or at the end when there was none. Moving hands
// the rows over; the source is left without a result. Failures raise
// CppSQLite3Exception.
class CppSQLite3Query
{
public:
    // Holds no result.
    CppSQLite3Query();
    // Takes the column names of statement (which may be null: no columns);
    // the rows follow with appendRow().
    explicit CppSQLite3Query(sqlite3_stmt* statement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    // Copies the row that statement stands on.
    void appendRow(sqlite3_stmt* statement);

    void requireResult() const;
    // Drops the result.
    void clear();

    int columnCount() const { return m_columns.size(); }
    // Exact, case-sensitive match of the column name.
    int columnIndex(const char* name) const;
    // The type of the field in the current row; SQL NULL at the end.
    int columnType(int index) const;
    // UTF-8 text of the field, or nullValue for SQL NULL. The text may hold
    // NUL characters: stringLength() tells its length in bytes.
    const char* stringValue(int index, const char* nullValue) const;
    int stringLength(int index) const;
    bool eof() const;
    // Moves to the next row; false once past the last.
    bool nextRow();

private:
    struct Field
    {
        int type;
        QByteArray text;
    };
    const Field* field(int index) const;

    bool m_hasResult;
    QVector<QByteArray> m_columns;
    QVector<QVector<Field>> m_rows;
    int m_row;
};
