#pragma once

#include "driftcase/kskivclient.h"

#include <QPointer>

class KSkivLoginWindow;
class QFileSystemWatcher;
class QTimer;

// The client: the login state lives in the shared settings file; every
// client watches it, so a change made anywhere in the suite reaches all.
class KDriftcaseClient : public KSkivClient
{
    Q_OBJECT
public:
    explicit KDriftcaseClient(QObject* parent = nullptr);
    ~KDriftcaseClient() override;

    KActiveLoginInfoCache activeLoginInfoCache() const override;
    ERRORNO openWebsite(const QString& target) override;
    bool logout() override;
    ERRORNO openVipAutoLoginUrl(const QString& callbackUrl) override;

    // Logs userName in with a fresh session key.
    bool login(const QString& userName);

signals:
    void LoginStatusChange();

private slots:
    void onLoginRequested(const QString& userName);
    void onSettingsChanged();
    void onSettingsSettled();

private:
    ERRORNO showLoginWindow();
    bool changeState(const KActiveLoginInfoCache& state);
    void watchSettings();

    KActiveLoginInfoCache m_state;
    QFileSystemWatcher* m_watcher;
    QTimer* m_settle;
    QPointer<KSkivLoginWindow> m_loginWindow;
};
