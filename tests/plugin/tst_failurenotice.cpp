/*
 * Makes downloads fail in chosen ways against a local store and examines the one message box that
 * reports them. link() builds a good address, and a test then spoils its port, scheme, path or
 * file name to get the failure it wants. The downloader and the notice belong to the plugin and
 * outlive each test, so cleanup() dismisses the box and resets the free-space source. The first
 * failure supplies the wording, later ones only raise a count, and the box itself opens from the
 * event loop and never inside the failing call.
 */
#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "plugin/kfailurenotice.h"
#include "plugin/khomepage.h"

#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

QList<QMessageBox*> visibleNotices()
{
    // Counts boxes on screen independently of the notice, so that a stray second one is noticed.
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            found << box;
    }
    return found;
}

} // namespace

// The failure notice as the plugin shows it, for failures of the real
// downloader against a local store.
class tst_FailureNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reasons_data();
    void reasons();
    void namesTitleAndFile_data();
    void namesTitleAndFile();
    void opensFromTheEventLoop();
    void goesOnWhileShown();
    void flood();

private:
    KDownloader* downloader() { return KHomepage::instance()->downloader(); }
    KFailureNotice* notice() { return KHomepage::instance()->failureNotice(); }
    QUrl link(const QByteArray& target, int wdid) const
    {
        // For target /good and id 7 the address ends in /good?act=dl&wdid=7. The caller gets its
        // own copy and may change the port or scheme freely.
        return m_server.url(target + "?act=dl&wdid=" + QByteArray::number(wdid));
    }
    // Valid between init() and cleanup(), as the folder lives no longer than one test.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Waits until the box is gone both from the screen and from the notice, then requires an empty
    // text. Without a box it returns false, so callers make sure that there is one.
    bool dismiss()
    {
        QMessageBox* box = notice()->box();
        if (!box)
            return false;
        box->button(QMessageBox::Ok)->click();
        return QTest::qWaitFor([this] { return visibleNotices().isEmpty() && notice()->box() == nullptr; })
               && notice()->text().isEmpty();
    }

    // The store is built on the server and declared after it, so it is destroyed first.
    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_wdid = 0;
};

void tst_FailureNotice::initTestCase()
{
    // Failures are the purpose here; unsilenced, the downloader's warnings would fill the log,
    // above all in flood().
    QLoggingCategory::setFilterRules(QStringLiteral("homepage.download.warning=false"));
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);
    m_store->addTemplate("/good", QStringLiteral("good.docx"), "a good template");
}

void tst_FailureNotice::init()
{
    // QtTest calls this before every data row as well, so no row finds files of another. The X's
    // are replaced to make the folder's name unique.
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/notice-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void tst_FailureNotice::cleanup()
{
    if (notice()->box())
        QVERIFY(dismiss());
    // The no-space row installs a source that reports a full disk. Left in place, it would make
    // later downloads fail for the wrong reason.
    downloader()->setFreeSpaceSource(KFreeSpaceSource());
    m_dir.reset();
}

void tst_FailureNotice::reasons_data()
{
    // The cause is a keyword that reasons() turns into one particular defect. The marks {app} and
    // {folder} stand for paths known only at run time and are filled in there.
    QTest::addColumn<QByteArray>("cause");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("store-closed") << QByteArray("closed") << "a.docx"
                                  << "The template store could not be reached or stopped answering. "
                                     "Check the network connection and try again.";
    QTest::newRow("store-lost-it") << QByteArray("404") << "g.docx"
                                   << "The template store did not deliver this template. Try again later.";
    QTest::newRow("link-not-web") << QByteArray("ftp") << "b.docx" << "The link was refused as unsafe.";
    QTest::newRow("name-refused") << QByteArray("name") << "c.docx" << "The link was refused as unsafe.";
    QTest::newRow("checksum") << QByteArray("md5") << "d.docx" << "The file arrived damaged. Try again later.";
    QTest::newRow("application-folder") << QByteArray("app") << "f.docx"
                                        << "Templates are not saved in the folder \"{app}\", which belongs to the "
                                           "suite itself. Choose another template folder.";
    // The folder is named as it is, markup and all.
    QTest::newRow("no-space") << QByteArray("space") << "e.docx"
                              << "There is not enough free space in the folder \"{folder}\". "
                                 "Free some space there or choose another template folder.";
}

void tst_FailureNotice::reasons()
{
    QFETCH(QByteArray, cause);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // The angle brackets in the folder's name test that it is shown literally and not taken as
    // formatting.
    const QString folder = cause == "app" ? hptest::appDir() : path(QStringLiteral("<b>templates</b>"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QLatin1Char('/') + file;
    reason.replace(QLatin1String("{folder}"), folder);
    reason.replace(QLatin1String("{app}"), folder);

    // The store was never given /lost, so it has nothing to deliver there. The other causes use
    // the good template, which leaves the defect added below as the one reason to fail.
    QUrl url = link(cause == "404" ? "/lost" : "/good", ++m_wdid);
    if (cause == "closed")
        url.setPort(KTestServer::closedPort());
    if (cause == "ftp")
        url.setScheme(QStringLiteral("ftp"));
    // Free space equal to the reserve is the boundary: nothing is left beyond it, and the download
    // must be refused although the number is not zero.
    if (cause == "space")
        downloader()->setFreeSpaceSource([](const QString&) { return KDiskBudget::Reserve; });
    // The bad name has to go through downloadTemplate(), which takes a file name, while
    // startDownload() is given a finished path. The notice must still name the file without the
    // leading "../". For the checksum row the request carries 32 digits that do not match the
    // delivered body.
    if (cause == "name")
        KHomepage::instance()->downloadTemplate(url, QString(), QStringLiteral("../") + file, QString());
    else
        KHomepage::instance()->startDownload(KDownloadRequest(url, target, cause == "md5" ? QString(32, '0') : QString()));

    // Longer than the macro's default of five seconds, because some causes have to go through the
    // network first.
    QTRY_VERIFY_WITH_TIMEOUT(notice()->box() && notice()->box()->isVisible(), 20000);
    QMessageBox* box = notice()->box();
    const QString first = QStringLiteral("Failed in downloading \"%1\".").arg(file);
    // The notice's own text is plain and holds both lines, while the box splits them: the headline
    // is its text and the reason its informative text.
    QCOMPARE(notice()->text(), first + QLatin1Char('\n') + reason);
    QCOMPARE(box->text(), first);
    // The informative text is rich text, so the reason must appear there escaped, quotation marks
    // and angle brackets included.
    QVERIFY2(box->informativeText().contains(reason.toHtmlEscaped()), qPrintable(box->informativeText()));
    QCOMPARE(visibleNotices(), QList<QMessageBox*> {box});
    QVERIFY(!QFile::exists(target));
}

void tst_FailureNotice::namesTitleAndFile_data()
{
    QTest::addColumn<QString>("query"); // added to the link
    QTest::addColumn<QString>("first");
    QTest::newRow("title") << "&title=Annual%20report" << "Failed in downloading \"Annual report\" (annual-report.vrt).";
    QTest::newRow("title-in-chinese") << "&title=%E5%B9%B4%E5%BA%A6%E6%8A%A5%E5%91%8A"
                                      << QString::fromUtf8("Failed in downloading \"年度报告\" (annual-report.vrt).");
    QTest::newRow("no-title") << "" << "Failed in downloading \"annual-report.vrt\".";
    // The title decodes to a space and a line break. Nothing remains after trimming, so the notice
    // falls back to the file name as if there were no title.
    QTest::newRow("blank-title") << "&title=%20%0A" << "Failed in downloading \"annual-report.vrt\".";
    // A title equal to the file name is not repeated in brackets.
    QTest::newRow("title-is-the-file") << "&title=annual-report.vrt" << "Failed in downloading \"annual-report.vrt\".";
    // The page chose it: one line, not a screenful.
    QTest::newRow("title-over-lines") << "&title=Annual%0Areport%0D%0A2024"
                                      << "Failed in downloading \"Annual report 2024\" (annual-report.vrt).";
    // The 300 characters are cut to 119 and an ellipsis, which makes 120 in all.
    QTest::newRow("long-title") << "&title=" + QString(300, QLatin1Char('x'))
                                << QStringLiteral("Failed in downloading \"%1\" (annual-report.vrt).")
                                       .arg(QString(119, QLatin1Char('x')) + QChar(0x2026));
}

// What the user is told names the template as the page showed it, and its file.
void tst_FailureNotice::namesTitleAndFile()
{
    QFETCH(QString, query);
    QFETCH(QString, first);
    QUrl url = link("/good", ++m_wdid);
    // The title travels in the link's own query, after act and wdid; the request has no other
    // place for it here.
    url.setQuery(url.query() + query);
    // No server answers on this port, so the download fails whatever the title is.
    url.setPort(KTestServer::closedPort());
    KHomepage::instance()->startDownload(KDownloadRequest(url, path(QStringLiteral("annual-report.vrt")), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(notice()->box() && notice()->box()->isVisible(), 20000);
    QMessageBox* box = notice()->box();
    QCOMPARE(box->text(), first);
    QCOMPARE(notice()->text().section(QLatin1Char('\n'), 0, 0), first);
    // What a screen reader says of it: what it is, then what it says.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Template download failed"));
    // The description must carry the headline and the reason together, although the box keeps them
    // in two separate labels.
    QCOMPARE(read->text(QAccessible::Description), notice()->text());
}

void tst_FailureNotice::opensFromTheEventLoop()
{
    QUrl url = link("/good", ++m_wdid);
    // This scheme is refused before any network access, which makes the failure known by the time
    // startDownload() returns.
    url.setScheme(QStringLiteral("data"));
    // The refusal is known inside the call; the notice waits for the event loop.
    KHomepage::instance()->startDownload(KDownloadRequest(url, path(QStringLiteral("x.docx")), QString()));
    QVERIFY(notice()->box() == nullptr);
    QVERIFY(visibleNotices().isEmpty());
    // The wording is ready before any box exists, so a second failure can be added to it while the
    // first still waits to be shown.
    QCOMPARE(notice()->text(),
             QStringLiteral("Failed in downloading \"x.docx\".\nThe link was refused as unsafe."));
    // This failure comes before the event loop has run, so it joins the waiting notice and does
    // not open one of its own.
    KHomepage::instance()->downloadTemplate(link("/good", ++m_wdid), QString(), QStringLiteral("../y.docx"), QString());
    QVERIFY(visibleNotices().isEmpty());

    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QMessageBox* box = notice()->box();
    QVERIFY(!box->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The second file, y.docx, is not named but counted: two failures give the first one's wording
    // and "1 more".
    QCOMPARE(notice()->text(), QStringLiteral("Failed in downloading \"x.docx\".\n"
                                              "The link was refused as unsafe.\n… and 1 more."));

    // Dismissed, it is gone; the next failure opens a notice of its own.
    QVERIFY(dismiss());
    KHomepage::instance()->downloadTemplate(link("/good", ++m_wdid), QString(), QStringLiteral("../z.docx"), QString());
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QCOMPARE(notice()->text(), QStringLiteral("Failed in downloading \"z.docx\".\nThe link was refused as unsafe."));
}

void tst_FailureNotice::goesOnWhileShown()
{
    KHomepage::instance()->downloadTemplate(link("/good", ++m_wdid), QString(), QStringLiteral("../first.docx"), QString());
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QMessageBox* box = notice()->box();

    // Created after the first failure has been shown, so entry 0 belongs to the good download that
    // follows.
    QSignalSpy done(downloader(), &KDownloader::templateDownloaded);
    const QString good = path(QStringLiteral("good.docx"));
    KHomepage::instance()->startDownload(KDownloadRequest(link("/good", ++m_wdid), good, QString()));
    QVERIFY(hptest::waitForSignal(done));
    QVERIFY(done.at(0).at(1).toBool());
    QCOMPARE(hptest::readFile(good), QByteArray("a good template"));
    // A success leaves the open notice as it was: the same box, still visible.
    QCOMPARE(notice()->box(), box);
    QVERIFY(box->isVisible());

    // A failure meanwhile joins the notice on screen.
    QUrl closed = link("/good", ++m_wdid);
    closed.setPort(KTestServer::closedPort());
    KHomepage::instance()->startDownload(KDownloadRequest(closed, path(QStringLiteral("late.docx")), QString()));
    // The spy keeps counting, so 2 means the good download and the failed one together.
    QVERIFY(hptest::waitForSignal(done, 2));
    QTRY_VERIFY(box->informativeText().contains(QStringLiteral("… and 1 more.")));
    QCOMPARE(notice()->box(), box);
    QCOMPARE(visibleNotices(), QList<QMessageBox*> {box});
    // The headline stays with the first failure; later ones change only the informative text.
    QCOMPARE(box->text(), QStringLiteral("Failed in downloading \"first.docx\"."));
}

void tst_FailureNotice::flood()
{
    const int n = 2000;
    const quint16 closed = KTestServer::closedPort();
    QSignalSpy done(downloader(), &KDownloader::templateDownloaded);
    // Declared before the timer whose handler writes to it, so the timer is destroyed first, also
    // when a check returns early.
    int mostOnScreen = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { mostOnScreen = qMax(mostOnScreen, int(visibleNotices().size())); });
    // An interval of zero fires on each pass of the event loop, so boxes are counted throughout
    // the run and not just at its end.
    watch.start(0);
    for (int i = 0; i < n; ++i) {
        QUrl url = link("/flood", ++m_wdid);
        url.setPort(closed);
        KHomepage::instance()->startDownload(KDownloadRequest(url, path(QStringLiteral("t%1.docx").arg(i)), QString()));
    }
    // The records take what they can; the rest fail at once.
    KDownloadRecords* records = downloader()->records();
    // The test needs n above MaxTasks. Downloads numbered from 0 to MaxTasks - 1 fill the records;
    // the remaining n - MaxTasks have already failed inside their calls, so their signals are
    // counted before any wait.
    QCOMPARE(records->tasks().size(), KDownloadRecords::MaxTasks);
    QCOMPARE(done.count(), n - KDownloadRecords::MaxTasks);

    // Now the accepted downloads fail too, at the closed port, until all 2000 have reported.
    QVERIFY(hptest::waitForSignal(done, n, 120000));
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    // Gives a surplus box time to appear while the watch is still counting.
    QTest::qWait(50);
    watch.stop();
    QCOMPARE(mostOnScreen, 1);
    QCOMPARE(visibleNotices().size(), 1);
    QCOMPARE(records->downListJson(KDownloadRecords::MaxTasks), QString());
    // The first to fail was the first the records could not take.
    QCOMPARE(notice()->text(), QStringLiteral("Failed in downloading \"t%1.docx\".\n"
                                              "Too many downloads are running at once. "
                                              "Wait for some of them to finish and try again.\n"
                                              "… and %2 more.")
                                   .arg(KDownloadRecords::MaxTasks)
                                   .arg(n - 1));
}

HP_TEST_MAIN(tst_FailureNotice)
#include "tst_failurenotice.moc"
