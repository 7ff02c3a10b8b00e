#pragma once

#include <QString>

// A snapshot of the active login, handed out by value. Inline only, so that
// a user of the client needs nothing from the library to read it.
class KActiveLoginInfoCache
{
public:
    KActiveLoginInfoCache() = default;
    KActiveLoginInfoCache(bool logined, const QString& vrdSKey, const QString& userInfo)
        : m_logined(logined), m_vrdSKey(vrdSKey), m_userInfo(userInfo)
    {
    }

    // True while a user is logged in.
    bool logined() const { return m_logined; }
    // The session key of the login; empty when nobody is logged in.
    QString vrdSKey() const { return m_vrdSKey; }
    // A JSON object describing the user, {"name":"..."}; empty when nobody is logged in.
    QString userInfo() const { return m_userInfo; }

    bool operator==(const KActiveLoginInfoCache& other) const
    {
        return m_logined == other.m_logined && m_vrdSKey == other.m_vrdSKey
               && m_userInfo == other.m_userInfo;
    }
    bool operator!=(const KActiveLoginInfoCache& other) const { return !(*this == other); }

private:
    bool m_logined = false;
    QString m_vrdSKey;
    QString m_userInfo;
};
