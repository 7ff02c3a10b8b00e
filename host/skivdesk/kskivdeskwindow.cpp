/*
 * Shows the cloud login state and lets the user change it. A button click only passes a request to
 * the client; the label and buttons change when the client emits LoginStatusChange, whose slot
 * takes a new login snapshot and sets all three widgets from it. The window keeps no login state
 * of its own.
 */
#include "kskivdeskwindow.h"

#include "driftcase/kskivclient.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Text that is not a JSON object, or has no string under "name", gives an empty string, which the
// caller shows as a login without a name.
QString userName(const QString& userInfo)
{
    return QJsonDocument::fromJson(userInfo.toUtf8()).object().value(QLatin1String("name")).toString();
}

} // namespace

KSkivDeskWindow::KSkivDeskWindow(KSkivClient* client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_state(new QLabel(this))
    , m_login(new QPushButton(tr("Log in..."), this))
    , m_logout(new QPushButton(tr("Log out"), this))
{
    setWindowTitle(tr("Cloud desktop"));
    m_state->setObjectName(QStringLiteral("state"));
    // The name comes from account data; with Qt's automatic format detection, tags in it would be
    // rendered as rich text.
    m_state->setTextFormat(Qt::PlainText);
    m_login->setObjectName(QStringLiteral("login"));
    m_logout->setObjectName(QStringLiteral("logout"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(m_logout);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addLayout(buttons);

    connect(m_login, &QPushButton::clicked, this, &KSkivDeskWindow::loginClickedEvent);
    connect(m_logout, &QPushButton::clicked, this, &KSkivDeskWindow::logoutClickedEvent);
    connect(m_client, SIGNAL(LoginStatusChange()), this, SLOT(onLoginStatusChange()));
    // Sets the label and buttons once here, so they are right before the first signal arrives.
    onLoginStatusChange();
}

void KSkivDeskWindow::onLoginStatusChange()
{
    const KActiveLoginInfoCache login = m_client->activeLoginInfoCache();
    const QString name = userName(login.userInfo());
    if (!login.logined())
        m_state->setText(tr("Nobody is logged in."));
    else if (name.isEmpty())
        m_state->setText(tr("Logged in."));
    else
        m_state->setText(tr("Logged in as %1.").arg(name));
    m_login->setEnabled(!login.logined());
    m_logout->setEnabled(login.logined());
}

void KSkivDeskWindow::loginClickedEvent()
{
    m_client->openWebsite(QStringLiteral("logintype:select"));
}

void KSkivDeskWindow::logoutClickedEvent()
{
    m_client->logout();
}
