/*
 * Answers the client interface from stored values: each operation logs its call and returns what
 * setResults() chose. Login changes pass through changeLogin(), which stores the new state before
 * it emits, so a listener that asks back sees it.
 */
#include "kscriptedskivclient.h"

#include "driftcase/driftcase.h"

#include <QCoreApplication>
#include <QPointer>

KSkivClient* driftcase_client()
{
    // QPointer turns null when the application deletes its child, so a later application object
    // gets a new client. Without an application the result is null.
    static QPointer<KScriptedSkivClient> client;
    if (!client && QCoreApplication::instance())
        client = new KScriptedSkivClient(QCoreApplication::instance());
    return client;
}

KSkivClient* driftcase_create_client(QObject* parent)
{
    return new KScriptedSkivClient(parent);
}

KScriptedSkivClient::KScriptedSkivClient(QObject* parent) : KSkivClient(parent) {}

KActiveLoginInfoCache KScriptedSkivClient::activeLoginInfoCache() const
{
    return m_state;
}

ERRORNO KScriptedSkivClient::openWebsite(const QString& target)
{
    m_calls << QStringLiteral("openWebsite ") + target;
    return m_openWebsite;
}

bool KScriptedSkivClient::logout()
{
    m_calls << QStringLiteral("logout");
    // A refused logout keeps the login and emits nothing.
    if (m_logout)
        changeLogin(false, QString(), QString());
    return m_logout;
}

ERRORNO KScriptedSkivClient::openVipAutoLoginUrl(const QString& callbackUrl)
{
    m_calls << QStringLiteral("openVipAutoLoginUrl ") + callbackUrl;
    return m_openVip;
}

void KScriptedSkivClient::changeLogin(bool logined, const QString& vrdSKey, const QString& userInfo)
{
    m_state = KActiveLoginInfoCache(logined, vrdSKey, userInfo);
    emit LoginStatusChange();
}

void KScriptedSkivClient::setResults(int openWebsite, bool logout, int openVip)
{
    m_openWebsite = static_cast<ERRORNO>(openWebsite);
    m_logout = logout;
    m_openVip = static_cast<ERRORNO>(openVip);
}

void KScriptedSkivClient::reset()
{
    // Assigned directly, because changeLogin() would emit.
    m_state = KActiveLoginInfoCache();
    setResults(ERRORNO_SUCCESS, true, ERRORNO_SUCCESS);
    m_calls.clear();
}
