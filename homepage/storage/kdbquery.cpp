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
        KDB::debugLog("KDBQuery::eof() failed!, errCode=%d, errMsg=%s\n", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return true;
}

QString KDBQuery::getStringField(const QString& fieldName, const QString& nullValue)
{
    const QByteArray name = fieldName.toUtf8();
    QString result = nullValue;
    try {
        const QByteArray null = nullValue.toUtf8();
        result = QString::fromUtf8(m_query.stringValue(m_query.columnIndex(name.constData()), null.constData()));
    } catch (const CppSQLite3Exception& e) {
        KDB::debugLog("KDBQuery::getStringField failed!, fieldName=%s, errCode=%d, errMsg=%s\n",
                      name.constData(), e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return result;
}
