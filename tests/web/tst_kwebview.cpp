/*
 * Compares the homepage view with a bare QWebView in two situations: a file dropped on it, and its
 * destruction while a load is running. The same steps run for both, and the expected results are
 * opposite, so each check is written in terms of which view is in use.
 */
#include "hptest.h"

#include "web/kwebview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

#include <memory>

class tst_KWebView : public QObject
{
    Q_OBJECT
private slots:
    void dropDoesNothing_data();
    void dropDoesNothing();
    void destructionDuringLoadIsSilent_data();
    void destructionDuringLoadIsSilent();

private:
    static std::unique_ptr<QWebView> makeView(bool ours)
    {
        std::unique_ptr<QWebView> view(ours ? new KWebView : new QWebView);
        view->resize(320, 240);
        view->show();
        return view;
    }
};

// Each pair has a bare QWebView row: it shows that the fixture really
// produces the behaviour the homepage view must not have.
void tst_KWebView::dropDoesNothing_data()
{
    QTest::addColumn<bool>("ours");
    QTest::newRow("bare-view-navigates") << false;
    QTest::newRow("homepage-view") << true;
}

void tst_KWebView::dropDoesNothing()
{
    QFETCH(bool, ours);
    QTemporaryDir dir;
    QVERIFY(hptest::writeFile(dir.filePath("dropped.html"), "<p>dropped</p>"));

    auto view = makeView(ours);
    QSignalSpy finished(view.get(), &QWebView::loadFinished);
    view->setHtml(QStringLiteral("<p id=\"home\">home</p>"));
    QVERIFY(hptest::waitForSignal(finished));

    // Created only after the first page has finished, so any start it records comes from the drop.
    QSignalSpy started(view.get(), &QWebView::loadStarted);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("dropped.html"))});
    const QPoint at(20, 20);
    // A drop is delivered as a sequence, so enter and move go first, at the same point and with
    // the same data.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    QTest::qWait(300);

    // The bare view must accept the drop and start loading the file; the homepage view must do
    // neither.
    QCOMPARE(drop.isAccepted(), !ours);
    QCOMPARE(started.isEmpty(), ours);
    if (ours)
        QVERIFY2(view->page()->mainFrame()->toHtml().contains(QLatin1String("id=\"home\"")),
                 qPrintable(view->page()->mainFrame()->toHtml()));
}

void tst_KWebView::destructionDuringLoadIsSilent_data()
{
    QTest::addColumn<bool>("ours");
    QTest::newRow("bare-view-reports") << false;
    QTest::newRow("homepage-view") << true;
}

void tst_KWebView::destructionDuringLoadIsSilent()
{
    QFETCH(bool, ours);
    // Accepts connections and never answers: the load stays in progress.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));

    auto view = makeView(ours);
    int reports = 0;
    QObject receiver;
    // A plain counter outlives the view, so it can still be read after the view is gone.
    connect(view.get(), &QWebView::loadFinished, &receiver, [&reports](bool) { ++reports; });
    QSignalSpy started(view.get(), &QWebView::loadStarted);
    view->load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    QVERIFY(hptest::waitForSignal(started));
    QTest::qWait(100);
    // The load must still be open here, or destroying the view would not interrupt anything.
    QCOMPARE(reports, 0);

    view.reset();
    QTest::qWait(200);
    // For the bare view this demands at least one report, for the homepage view none.
    QCOMPARE(reports == 0, ours);
}

HP_TEST_MAIN(tst_KWebView)
#include "tst_kwebview.moc"
