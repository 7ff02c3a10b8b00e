#pragma once

#include <QWidget>

class KSkivClient;
class QLabel;
class QPushButton;

// The desktop application's window: who is logged in to the cloud account,
// kept current through the client's login-change signal.
class KSkivDeskWindow : public QWidget
{
    Q_OBJECT
public:
    // Does not take ownership of client.
    explicit KSkivDeskWindow(KSkivClient* client, QWidget* parent = nullptr);

private slots:
    void onLoginStatusChange();
    void loginClickedEvent();
    void logoutClickedEvent();

private:
    KSkivClient* m_client;
    QLabel* m_state;
    QPushButton* m_login;
    QPushButton* m_logout;
};
