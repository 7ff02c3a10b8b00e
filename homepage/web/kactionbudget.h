#pragma once

#include <QObject>
#include <QVector>

#include <functional>

class QEvent;
class QWidget;

// How often a page may make something happen outside its view: start a
// program, hand an address to the browser, a file to the file manager, put
// a file on the desktop. Each mouse or key press that reaches the view
// allows one such action within the next GrantMs; without input, at most
// WindowActions in any WindowMs. A script makes no press, so a page that
// loops gets a handful of actions and a person gets one per press. An
// action beyond the budget is refused, never queued.
class KActionBudget : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 GrantMs = 5000;
    static constexpr qint64 WindowMs = 10000;
    static constexpr int WindowActions = 5;

    // The view's budget; the first call makes it, as a child of the view
    // that watches the view's input from then on.
    static KActionBudget* of(QWidget* view);

    ~KActionBudget() override;

    // Draws one action. False when the budget is spent; the refusal is
    // logged, one line for a burst of them. action names it in the log.
    bool allow(const char* action);
    // Returns what the last allow() drew, for an action that then turned
    // out to be refused for another reason.
    void giveBack();

    // The clock the budget reads; a steady clock unless a test sets one.
    void setClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KActionBudget(QWidget* view);
    Q_DISABLE_COPY(KActionBudget)

    void expire(qint64 now);
    void logRefusal(const char* action, qint64 now);

    enum class Draw { None, Grant, Window };

    Clock m_clock;
    QVector<qint64> m_grants;   // presses not used yet, oldest first
    QVector<qint64> m_unprompted; // actions without a press, in the window
    Draw m_lastDraw = Draw::None;
    qint64 m_lastGrant = 0;
    qint64 m_burstStart = 0;
    bool m_inBurst = false;
    int m_unlogged = 0;
};
