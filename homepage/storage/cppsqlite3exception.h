#pragma once

// The error type of the SQLite wrapper. The message names the result code:
// "<code name>[<code>]: <detail>".
class CppSQLite3Exception
{
public:
    // The wrapper's own errors carry this code.
    static constexpr int WrapperError = 1000;

    // detail may be null (an empty detail). When freeDetail is set, detail was
    // allocated by SQLite and is released here once the message is made.
    CppSQLite3Exception(int errorCode, const char* detail, bool freeDetail);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = delete;
    virtual ~CppSQLite3Exception();

    int errorCode() const { return m_errorCode; }
    // Never null: an empty text when SQLite could not allocate the message.
    const char* errorMessage() const { return m_errorMessage ? m_errorMessage : ""; }

    static const char* errorCodeName(int errorCode);

private:
    int m_errorCode;
    char* m_errorMessage; // owned, SQLite's allocator
};
