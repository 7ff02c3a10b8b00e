#pragma once

#include "web/kactionbudget.h"

#include <QWidget>

#include <memory>

// A clock for views' action budgets that the test moves by hand, so that no
// test waits for the budget's seconds to pass. Header only: for the tests
// that link the plugin.
class KTestClock
{
public:
    // From now on the view's budget reads this clock.
    void drive(QWidget* view)
    {
        const std::shared_ptr<qint64> now = m_now;
        KActionBudget::of(view)->setClock([now] { return *now; });
    }
    void advance(qint64 ms) { *m_now += ms; }
    // Longer than any press or the window lasts: the budget is whole again.
    void passQuietTime() { advance(KActionBudget::WindowMs); }

private:
    // Shared with the budgets, which may outlive the test's object.
    std::shared_ptr<qint64> m_now = std::make_shared<qint64>(0);
};
