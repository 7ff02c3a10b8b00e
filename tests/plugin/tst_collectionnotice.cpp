/*
 * Downloads template collections from a local test store through the plugin's own downloader and
 * examines the message box that announces them. download() carries one download to its end and
 * returns the file it produced; the box follows later from the event loop, so the tests poll for
 * it. The notice belongs to the plugin and is shared by the whole run, which is why cleanup()
 * dismisses a box that a test leaves open. While a box is up, later arrivals are added to it;
 * after it is dismissed, the next arrival opens another.
 */
#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "plugin/kcollectionnotice.h"
#include "plugin/khomepage.h"

#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"
#include "kurlrecorder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QList<QMessageBox*> visibleBoxes()
{
    // Searching the application's top-level widgets, and not asking the notice, also finds a
    // second box that the notice itself does not know of.
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            found << box;
    }
    return found;
}

} // namespace

// A downloaded template collection does not open; the user is told once
// that it has arrived, and where it is.
class tst_CollectionNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void toldOnceWhereItIs();
    void laterOnesJoin();
    void documentsSayNothing();
    void showsTheFolder();
    void closesLikeAWindow_data();
    void closesLikeAWindow();

private:
    KCollectionNotice* notice() { return KHomepage::instance()->collectionNotice(); }
    // Downloads the store's template into the category; the file it produced, or empty.
    QString download(const QByteArray& link, const QString& category, const QString& name);
    // False when no box is up, so cleanup() asks for the box first. Closing may finish after
    // click() returns, hence the wait; the text must be empty as well, so that the next arrival
    // starts afresh.
    bool dismiss()
    {
        QMessageBox* box = notice()->box();
        if (!box)
            return false;
        box->button(QMessageBox::Ok)->click();
        return QTest::qWaitFor([this] { return notice()->box() == nullptr; }) && notice()->text().isEmpty();
    }

    // The store is built on the server and declared after it, so it is destroyed first.
    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    // Raised before each request, so no two downloads of the run share an id: the first asks for
    // wdid=1, the second for wdid=2.
    int m_wdid = 0;
};

void tst_CollectionNotice::initTestCase()
{
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);
    // The name given here is the store's own and differs from the one the tests ask for: pack.zip
    // against pack.docx.
    m_store->addTemplate("/set", QStringLiteral("pack.zip"), "a collection");
    m_store->addTemplate("/other-set", QStringLiteral("more.zip"), "another collection");
    m_store->addTemplate("/letter", QStringLiteral("letter.txt"), "a letter");
}

void tst_CollectionNotice::cleanup()
{
    // QtTest calls this after a failed test too, so a box left by an early return does not reach
    // the next test.
    if (notice()->box())
        QVERIFY(dismiss());
}

QString tst_CollectionNotice::download(const QByteArray& link, const QString& category, const QString& name)
{
    // The spy exists before the download starts, so an immediate signal is not missed. It is new
    // for each call, which makes entry 0 this download's own.
    QSignalSpy done(KHomepage::instance()->downloader(), &KDownloader::templateDownloaded);
    const QString path = KTemplateFolder().filePath(category, name);
    // The folder has to exist before the download starts; an empty path means that no place could
    // be given for this category and name.
    if (path.isEmpty() || !KTemplateFolder::makeFolderFor(path))
        return QString();
    KHomepage::instance()->startDownload(
        KDownloadRequest(m_server.url(link + "?wdid=" + QByteArray::number(++m_wdid)), path, QString()));
    // The wait comes first in the condition, so the signal's arguments are read only once it has
    // arrived. The second argument tells whether the download succeeded.
    if (!hptest::waitForSignal(done) || !done.at(0).at(1).toBool())
        return QString();
    // The path comes from the signal, since the saved name can differ from the requested one: a
    // request for pack.docx ends as pack.zip.
    return done.at(0).at(0).toString();
}

void tst_CollectionNotice::toldOnceWhereItIs()
{
    const QString file = download("/set", KTemplateFolder::collectionFolderName(), QStringLiteral("pack.docx"));
    QVERIFY(isFileSetPath(file));
    // Never inside the download's own signal: it may be the page's click.
    QVERIFY(notice()->box() == nullptr);
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QMessageBox* box = notice()->box();
    QCOMPARE(box->text(), QStringLiteral("The template collection \"pack.zip\" has been downloaded.\nIt is a zip file in %1")
                              .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
    QCOMPARE(box->text(), notice()->text());
    // It holds nothing up, and does not take the keyboard from what the user types into.
    QVERIFY(!box->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(box->accessibleName(), QStringLiteral("Template collection downloaded"));
    // The list must hold exactly this box, which rules out a second one on screen.
    QCOMPARE(visibleBoxes(), QList<QMessageBox*> {box});
    QVERIFY(dismiss());
    QVERIFY(visibleBoxes().isEmpty());
}

void tst_CollectionNotice::laterOnesJoin()
{
    const QString first = download("/set", KTemplateFolder::collectionFolderName(), QStringLiteral("pack.docx"));
    QVERIFY(!first.isEmpty());
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QMessageBox* box = notice()->box();
    QVERIFY(!download("/other-set", KTemplateFolder::collectionFolderName(), QStringLiteral("more.docx")).isEmpty());
    // The count leaves out the collection named in the first line, so two arrivals give 1. The
    // text changes some time after the download ends, hence the polling.
    QTRY_VERIFY(box->text().endsWith(QStringLiteral("Collections that arrived after it: 1.")));
    // The expected name is read from the file that was produced, so it still matches if saving
    // changed the name.
    QVERIFY(box->text().startsWith(QStringLiteral("The template collection \"%1\"").arg(QFileInfo(first).fileName())));
    // The same pointer shows that the open box was updated and not replaced.
    QCOMPARE(notice()->box(), box);
    QCOMPARE(visibleBoxes(), QList<QMessageBox*> {box});

    // Dismissed, the next arrival opens a notice of its own.
    QVERIFY(dismiss());
    const QString next = download("/other-set", KTemplateFolder::collectionFolderName(), QStringLiteral("more.docx"));
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    // Just the first line is compared; the one after it names the folder.
    QCOMPARE(notice()->text().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("The template collection \"%1\" has been downloaded.").arg(QFileInfo(next).fileName()));
}

// A document opens: that shows enough.
void tst_CollectionNotice::documentsSayNothing()
{
    QVERIFY(!download("/letter", QStringLiteral("letters"), QStringLiteral("letter.txt")).isEmpty());
    // That nothing appears cannot be polled for, so the event loop gets 50 ms in which a late box
    // would show up.
    QTest::qWait(50);
    QVERIFY(notice()->box() == nullptr);
    QVERIFY(notice()->text().isEmpty());
}

void tst_CollectionNotice::showsTheFolder()
{
    const QString file = download("/set", KTemplateFolder::collectionFolderName(), QStringLiteral("pack.docx"));
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    // No session bus here: the folder opens with the system's handler of folders.
    KUrlRecorder fileBrowser({QStringLiteral("file")});
    // The button is found by its object name, which does not depend on the label or its mnemonic.
    auto* show = notice()->box()->findChild<QPushButton*>(QStringLiteral("showCollection"));
    QVERIFY(show);
    QCOMPARE(show->text(), QStringLiteral("Show in &Folder"));
    show->click();
    QTRY_COMPARE(fileBrowser.urls().size(), 1);
    // The path is cleaned so that a trailing slash in the opened address makes no difference.
    QCOMPARE(QDir::cleanPath(fileBrowser.urls().first().toLocalFile()), QFileInfo(file).absolutePath());
    // Showing the folder also puts the notice away, without a press on Ok.
    QTRY_VERIFY(notice()->box() == nullptr);
}

// Escape and the window's close button put it away; a notice that refused
// would also keep the suite from quitting when asked to.
void tst_CollectionNotice::closesLikeAWindow_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void tst_CollectionNotice::closesLikeAWindow()
{
    QFETCH(bool, escape);
    QVERIFY(!download("/set", KTemplateFolder::collectionFolderName(), QStringLiteral("pack.docx")).isEmpty());
    QTRY_VERIFY(notice()->box() && notice()->box()->isVisible());
    QMessageBox* box = notice()->box();
    if (escape)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        QVERIFY(box->close());
    QTRY_VERIFY(notice()->box() == nullptr);
    QVERIFY(visibleBoxes().isEmpty());
    // Closing in either way must clear the text just as Ok does, or the next arrival would join a
    // notice nobody can see.
    QVERIFY(notice()->text().isEmpty());
}

HP_TEST_MAIN(tst_CollectionNotice)
#include "tst_collectionnotice.moc"
