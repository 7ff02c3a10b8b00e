#pragma once

#include "driftcase/kskivclient.h"

#include <QStringList>

// A cloud-account client whose answers a test scripts. Built as a library
// of its own that exports the client entry point, so a test registers it
// in the shell's registry in place of the real one. The test reaches its
// slots and properties by name, through the meta-object.
class KScriptedSkivClient : public KSkivClient
{
    Q_OBJECT
    // Every client operation called, in order: "openWebsite <target>",
    // "logout", "openVipAutoLoginUrl <url>".
    Q_PROPERTY(QStringList calls READ calls)
public:
    explicit KScriptedSkivClient(QObject* parent);

    KActiveLoginInfoCache activeLoginInfoCache() const override;
    ERRORNO openWebsite(const QString& target) override;
    bool logout() override;
    ERRORNO openVipAutoLoginUrl(const QString& callbackUrl) override;

    QStringList calls() const { return m_calls; }

public slots:
    // Sets the login and emits the change, as a login made elsewhere does.
    void changeLogin(bool logined, const QString& vrdSKey, const QString& userInfo);
    // What the operations answer from now on.
    void setResults(int openWebsite, bool logout, int openVip);
    // Logged out without a signal, every operation succeeding, no calls.
    void reset();

signals:
    void LoginStatusChange();

private:
    KActiveLoginInfoCache m_state;
    ERRORNO m_openWebsite = ERRORNO_SUCCESS;
    bool m_logout = true;
    ERRORNO m_openVip = ERRORNO_SUCCESS;
    QStringList m_calls;
};
