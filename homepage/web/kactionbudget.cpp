#include "web/kactionbudget.h"

#include "web/weblog.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

} // namespace

KActionBudget* KActionBudget::of(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* budget = view->findChild<KActionBudget*>(QString(), Qt::FindDirectChildrenOnly))
        return budget;
    return new KActionBudget(view);
}

KActionBudget::KActionBudget(QWidget* view)
    : QObject(view)
    , m_clock(&steadyMs)
{
    view->installEventFilter(this);
}

KActionBudget::~KActionBudget()
{
    if (m_unlogged > 0)
        qCWarning(lcWeb, "%d more actions of the page were refused", m_unlogged);
}

void KActionBudget::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&steadyMs);
}

void KActionBudget::expire(qint64 now)
{
    while (!m_grants.isEmpty() && now - m_grants.first() >= GrantMs)
        m_grants.removeFirst();
    while (!m_unprompted.isEmpty() && now - m_unprompted.first() >= WindowMs)
        m_unprompted.removeFirst();
}

bool KActionBudget::allow(const char* action)
{
    const qint64 now = m_clock();
    expire(now);
    // A press pays first, so that what a person does leaves the page its allowance.
    if (!m_grants.isEmpty()) {
        m_lastGrant = m_grants.takeFirst();
        m_lastDraw = Draw::Grant;
        return true;
    }
    if (m_unprompted.size() < WindowActions) {
        m_unprompted.append(now);
        m_lastDraw = Draw::Window;
        return true;
    }
    m_lastDraw = Draw::None;
    logRefusal(action, now);
    return false;
}

void KActionBudget::giveBack()
{
    if (m_lastDraw == Draw::Grant)
        m_grants.prepend(m_lastGrant);
    else if (m_lastDraw == Draw::Window && !m_unprompted.isEmpty())
        m_unprompted.removeLast();
    m_lastDraw = Draw::None;
}

void KActionBudget::logRefusal(const char* action, qint64 now)
{
    // A looping page would otherwise write a line per call.
    if (m_inBurst && now - m_burstStart < WindowMs) {
        ++m_unlogged;
        return;
    }
    if (m_unlogged > 0)
        qCWarning(lcWeb,
                  "refused %s: the page acts outside the view without the user's input (%d more refused before)",
                  action, m_unlogged);
    else
        qCWarning(lcWeb, "refused %s: the page acts outside the view without the user's input", action);
    m_inBurst = true;
    m_burstStart = now;
    m_unlogged = 0;
}

bool KActionBudget::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    bool press = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        press = true;
        break;
    case QEvent::KeyPress:
        // Holding a key down is one press.
        press = !static_cast<QKeyEvent*>(event)->isAutoRepeat();
        break;
    default:
        break;
    }
    if (press) {
        const qint64 now = m_clock();
        expire(now);
        m_grants.append(now);
    }
    return false;
}
