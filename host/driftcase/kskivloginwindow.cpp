/*
 * Lays out a user name field, a hidden status line and two buttons, and turns a click on Log in or
 * the Return key into loginRequested with the trimmed name. A request does not close the window:
 * the receiver closes it on success or calls showFailure(), which leaves it open for another try.
 */
#include "kskivloginwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KSkivLoginWindow::KSkivLoginWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_userName(new QLineEdit(this))
    , m_login(new QPushButton(tr("Log in"), this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("skivLoginWindow"));
    // Closing also deletes the window, later from the event loop, so a holder needs a guarded
    // pointer such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Cloud account"));

    m_userName->setObjectName(QStringLiteral("userName"));
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setDefault(true);
    m_login->setEnabled(false);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->hide();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* form = new QFormLayout;
    form->addRow(tr("User name:"), m_userName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_userName, &QLineEdit::textChanged, this, &KSkivLoginWindow::userNameChangedEvent);
    connect(m_userName, &QLineEdit::returnPressed, this, &KSkivLoginWindow::loginClickedEvent);
    connect(m_login, &QPushButton::clicked, this, &KSkivLoginWindow::loginClickedEvent);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void KSkivLoginWindow::showFailure()
{
    m_status->setText(tr("The login could not be saved. Please try again."));
    m_status->show();
}

void KSkivLoginWindow::userNameChangedEvent(const QString& text)
{
    // Blanks alone count as empty: "  " keeps the button disabled, " Ann " enables it.
    m_login->setEnabled(!text.trimmed().isEmpty());
}

void KSkivLoginWindow::loginClickedEvent()
{
    const QString name = m_userName->text().trimmed();
    // Return in the field gets here even while the button is disabled, so the name is tested
    // again.
    if (!name.isEmpty())
        emit loginRequested(name);
}
