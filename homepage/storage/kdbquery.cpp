/*
 * Wraps the rows that KDB::execQuery() puts into m_query, so that reading them throws nothing: a
 * failure becomes the end of the rows or the caller's nullValue.
 */
#include "storage/kdbquery.h"

#include "storage/cppsqlite3exception.h"
#include "storage/kdb.h"

KDBQuery::KDBQuery() = default;

KDBQuery::~KDBQuery() = default;

bool KDBQuery::eof()
{
    try {
        return m_query.eof();
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDBQuery::eof() failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    // An error counts as the end, so a loop that runs until eof() stops.
    return true;
}

bool KDBQuery::nextRow()
{
    try {
        return m_query.nextRow();
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDBQuery::nextRow() failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

QString KDBQuery::getStringField(const QString& fieldName, const QString& nullValue)
{
    const QByteArray name = fieldName.toUtf8();
    try {
        const int index = m_query.columnIndex(name.constData());
        // The null default tells SQL NULL from an empty text: NULL yields nullValue, an empty text
        // yields an empty string.
        const char* text = m_query.stringValue(index, nullptr);
        if (text)
            return QString::fromUtf8(text, m_query.stringLength(index));
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDBQuery::getStringField failed!, fieldName=%s, errCode=%d, errMsg=%s",
                  name.constData(), e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return nullValue;
}
