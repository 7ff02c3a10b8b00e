#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The cloud account's login window: a user name and a Log in button. It
// never blocks its opener; a login is asked for through loginRequested.
class KSkivLoginWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KSkivLoginWindow(QWidget* parent = nullptr);

    // Tells the user that the login could not be completed.
    void showFailure();

signals:
    void loginRequested(const QString& userName);

private slots:
    void userNameChangedEvent(const QString& text);
    void loginClickedEvent();

private:
    QLineEdit* m_userName;
    QPushButton* m_login;
    QLabel* m_status;
};
