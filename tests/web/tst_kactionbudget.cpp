#include "hptest.h"
#include "klogcapture.h"
#include "ktestclock.h"

#include "web/kactionbudget.h"
#include "web/kwebview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchDevice>
#include <QWidget>

#include <memory>

namespace {

void send(QWidget* widget, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendKey(QWidget* widget, bool autoRepeat)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_KActionBudget : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void viewCountsFromTheStart();
    void refusalLog_data();
    void refusalLog();
};

void tst_KActionBudget::rule_data()
{
    // Steps, apart by blanks: "a" asks for an action, "g" gives the last one
    // back, "+N" moves the clock N ms; input reaching the widget: "p" mouse
    // press, "d" double click, "u" mouse release, "m" right-button press,
    // "t" touch, "k" key press, "r" a key's auto-repeat.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("answers"); // one digit per "a"

    QTest::newRow("five-without-input") << "a a a a a a a" << "1111100";
    QTest::newRow("window-still-full") << "a a a a a +9999 a" << "111110";
    QTest::newRow("window-slides") << "a a a a a +10000 a a a a a a" << "11111111110";
    QTest::newRow("spread-out-never-refused") << "a +2000 a +2000 a +2000 a +2000 a +2000 a +2000 a" << "1111111";
    QTest::newRow("press-allows-one") << "a a a a a p a a" << "1111110";
    QTest::newRow("each-press-one") << "a a a a a p p p a a a a" << "111111110";
    QTest::newRow("press-lasts-under-5s") << "a a a a a p +4999 a" << "111111";
    QTest::newRow("press-gone-after-5s") << "a a a a a p +5000 a" << "111110";
    // What a press allowed does not come back; 6 s on, the window is still full.
    QTest::newRow("six-seconds-after-press") << "a a a a a p a +6000 a" << "1111110";
    QTest::newRow("press-spares-the-window") << "p a a a a a a a" << "1111110";
    QTest::newRow("double-click") << "a a a a a d a" << "111111";
    QTest::newRow("other-button") << "a a a a a m a" << "111111";
    QTest::newRow("touch") << "a a a a a t a" << "111111";
    QTest::newRow("key-press") << "a a a a a k a" << "111111";
    QTest::newRow("release-is-no-press") << "a a a a a u a" << "111110";
    QTest::newRow("key-held-down-is-one-press") << "a a a a a k r r r a a" << "1111110";
    QTest::newRow("give-back-window") << "a a a a a g a a" << "1111110";
    QTest::newRow("give-back-press") << "a a a a a p a g a a" << "11111110";
    QTest::newRow("give-back-twice-returns-once") << "a a a a a g g a a" << "1111110";
    QTest::newRow("refusal-has-nothing-to-give-back") << "a a a a a a g a" << "1111100";
}

void tst_KActionBudget::rule()
{
    QFETCH(QString, steps);
    QFETCH(QString, answers);

    KLogCapture log("homepage.web");
    QWidget view;
    // As the web view does; a widget without it is never sent touches.
    view.setAttribute(Qt::WA_AcceptTouchEvents);
    KTestClock clock;
    clock.drive(&view);
    KActionBudget* budget = KActionBudget::of(&view);
    QCOMPARE(KActionBudget::of(&view), budget);
    QTouchDevice touchScreen;
    touchScreen.setType(QTouchDevice::TouchScreen);

    QString got;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("a"))
            got += budget->allow("test") ? QLatin1Char('1') : QLatin1Char('0');
        else if (step == QLatin1String("g"))
            budget->giveBack();
        else if (step.startsWith(QLatin1Char('+')))
            clock.advance(step.mid(1).toLongLong());
        else if (step == QLatin1String("p"))
            send(&view, QEvent::MouseButtonPress);
        else if (step == QLatin1String("d"))
            send(&view, QEvent::MouseButtonDblClick);
        else if (step == QLatin1String("u"))
            send(&view, QEvent::MouseButtonRelease);
        else if (step == QLatin1String("m"))
            send(&view, QEvent::MouseButtonPress, Qt::RightButton);
        else if (step == QLatin1String("t")) {
            QTouchEvent touch(QEvent::TouchBegin, &touchScreen);
            QApplication::sendEvent(&view, &touch);
        } else if (step == QLatin1String("k"))
            sendKey(&view, false);
        else if (step == QLatin1String("r"))
            sendKey(&view, true);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(got, answers);
    // A refused action is told in the log.
    QCOMPARE(log.lines().size(), answers.contains(QLatin1Char('0')) ? 1 : 0);
}

// A press before the page's first call still counts: the homepage's view
// watches from its construction, on the real clock.
void tst_KActionBudget::viewCountsFromTheStart()
{
    KLogCapture log("homepage.web");
    KWebView view;
    send(&view, QEvent::MouseButtonPress);
    KActionBudget* budget = KActionBudget::of(&view);
    int allowed = 0;
    for (int i = 0; i < 10; ++i)
        allowed += budget->allow("test");
    QCOMPARE(allowed, 1 + KActionBudget::WindowActions);
}

void tst_KActionBudget::refusalLog_data()
{
    // Bursts of calls "<count>" apart by a clock move "+N".
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QStringList>("lines"); // patterns, in order, ending with what the budget's end logs

    const QString first = QStringLiteral("^refused test: the page acts outside the view without the user's input$");
    QTest::newRow("one-burst") << "200"
                               << QStringList {first, QStringLiteral("^194 more actions of the page were refused$")};
    QTest::newRow("six-only") << "6" << QStringList {first};
    QTest::newRow("one-burst-over-9s") << "100 +5000 100 +4999 100"
                                       << QStringList {first, QStringLiteral("^294 more actions")};
    QTest::newRow("two-bursts")
        << "200 +10000 200"
        << QStringList {first, QStringLiteral("^refused test: .* \\(194 more refused before\\)$"),
                        QStringLiteral("^194 more actions")};
}

// A page that loops writes a line per burst, with the count, not one per call.
void tst_KActionBudget::refusalLog()
{
    QFETCH(QString, calls);
    QFETCH(QStringList, lines);

    KLogCapture log("homepage.web");
    {
        QWidget view;
        KTestClock clock;
        clock.drive(&view);
        KActionBudget* budget = KActionBudget::of(&view);
        for (const QString& step : calls.split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1Char('+'))) {
                clock.advance(step.mid(1).toLongLong());
                continue;
            }
            for (int i = step.toInt(); i > 0; --i)
                budget->allow("test");
        }
    }
    const QStringList got = log.lines();
    QCOMPARE(got.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression(lines.at(i)).match(got.at(i)).hasMatch(), qPrintable(got.at(i)));
}

HP_TEST_MAIN(tst_KActionBudget)
#include "tst_kactionbudget.moc"
