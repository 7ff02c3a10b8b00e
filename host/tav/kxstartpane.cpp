#include "kxstartpane.h"

#include "tav/kcommand.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Wide enough for the longest entry in the suite's languages, so that the column does not jump.
const int kEntryWidth = 260;
} // namespace

KxStartPane::KxStartPane(QWidget* parent)
    : QFrame(parent)
    , m_title(new QLabel(this))
    , m_entries(new QVBoxLayout)
{
    setObjectName(QStringLiteral("startpane"));
    setAccessibleName(tr("Start"));
    setAccessibleDescription(tr("No document is open. Open the homepage, a new document or a file."));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(tr("No document is open."), this);
    hint->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(hint);
    column->addSpacing(12);
    m_entries->setSpacing(6);
    column->addLayout(m_entries);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(2);
    outer->addLayout(column);
    outer->setAlignment(column, Qt::AlignHCenter);
    outer->addStretch(3);

    const QStyle* s = style();
    QAbstractButton* newButton = makeEntry(s->standardIcon(QStyle::SP_FileIcon), tr("&New Document"));
    newButton->setObjectName(QStringLiteral("startNewDocument"));
    connect(newButton, &QAbstractButton::clicked, this, &KxStartPane::newDocumentRequested);
    QAbstractButton* openButton = makeEntry(s->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open…"));
    openButton->setObjectName(QStringLiteral("startOpen"));
    connect(openButton, &QAbstractButton::clicked, this, &KxStartPane::openRequested);
}

KxStartPane::~KxStartPane() = default;

void KxStartPane::setTitle(const QString& title)
{
    m_title->setText(title);
}

QAbstractButton* KxStartPane::makeEntry(const QIcon& icon, const QString& text)
{
    auto* button = new QPushButton(icon, text, this);
    place(button, m_order.size());
    return button;
}

void KxStartPane::place(QAbstractButton* button, int index)
{
    button->setMinimumWidth(kEntryWidth);
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setAutoDefault(true);
    button->installEventFilter(this);
    m_entries->insertWidget(index, button);
    m_order.insert(index, button);
    // Tab follows the column, whatever order the entries were made in.
    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order.at(i), m_order.at(i + 1));
}

void KxStartPane::addCommand(KCommand* command)
{
    auto* button = new QPushButton(command->icon(), command->text(), this);
    button->setObjectName(QStringLiteral("start") + QLatin1String(command->metaObject()->className()));
    place(button, m_commandCount++);
    QPointer<KCommand> guard(command);
    connect(button, &QAbstractButton::clicked, command, [guard] {
        if (guard)
            guard->trigger();
    });
    const auto follow = [button, guard] {
        if (!guard)
            return;
        button->setText(guard->text());
        button->setEnabled(guard->effectiveEnabled());
        button->setVisible(guard->effectiveVisible());
    };
    connect(command, &KCommand::changed, button, follow);
    connect(command, &QObject::destroyed, button, &QObject::deleteLater);
    follow();
}

QList<QAbstractButton*> KxStartPane::usableEntries() const
{
    QList<QAbstractButton*> usable;
    for (const QPointer<QAbstractButton>& b : m_order) {
        if (b && !b->isHidden() && b->isEnabled())
            usable << b;
    }
    return usable;
}

void KxStartPane::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The tab that had the keyboard is gone; without this it would land on the menu bar or nowhere.
    const QList<QAbstractButton*> usable = usableEntries();
    if (!usable.isEmpty())
        usable.first()->setFocus(Qt::OtherFocusReason);
}

// The entries form one column: the arrow keys move along it, as in a list,
// where a button would move on through the whole window.
bool KxStartPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return QFrame::eventFilter(watched, event);
    const QList<QAbstractButton*> usable = usableEntries();
    const int at = usable.indexOf(qobject_cast<QAbstractButton*>(watched));
    if (at < 0)
        return QFrame::eventFilter(watched, event);
    const int next = qBound(0, at + (key == Qt::Key_Down ? 1 : -1), usable.size() - 1);
    usable.at(next)->setFocus(Qt::TabFocusReason);
    return true;
}
