#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "jsapi/khomepagejsapi.h"
#include "jsapi/ktemplatefileops.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "config/khomepagesettings.h"
#include "storage/kwrittenfiles.h"

#include "hptest.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kurlrecorder.h"
#include "kteststore.h"

#include "tav/kxapplication.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsubwindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace {

// The service name is taken and given up row by row, which is how a row decides whether a file
// manager answers.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for the desktop's file manager on the test's own session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call, so both the number of calls and the addresses within each can be
    // compared.
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
    // The D-Bus method's name and signature come from this slot: a list of strings and a string.
    // Changing either would make the call unknown on the bus.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown << uris;
        startupIds << startupId;
    }
};

// The messages that tell the user what did not happen.
QList<QMessageBox*> notices()
{
    QList<QMessageBox*> found;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Boxes already closed but not yet deleted are still top-level widgets, hence the check
        // for visibility.
        if (box && box->objectName() == QLatin1String("homepageNotice") && box->isVisible())
            found << box;
    }
    return found;
}

} // namespace

class tst_TemplateFileOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void openDir_data();
    void openDir();
    void openFileOrFileSet_data();
    void openFileOrFileSet();
    void noticesDoNotStack();
    void fileExistence();
    void openDownloadedFile_data();
    void openDownloadedFile();
    void showDownloadedFile_data();
    void showDownloadedFile();
    void newDocument_data();
    void newDocument();

private:
    // Calls homepageapi in the page, as the page's script does.
    QVariant call(const QString& expr) const;
    // Decides whether the system has a program for file addresses. Without one m_opened is null,
    // so code that runs in that state has to test it first.
    void setFileHandler(bool present);
    QString download(const QByteArray& link, const QString& wdid, const QString& category, const QString& name,
                     const QByteArray& content);
    // Records a file as a download of an earlier run; the file exists when content is not null.
    bool recordEarlier(const QString& path, const QString& wdid, KWrittenFiles::Kind kind, const QByteArray& content);
    // Expands {doc}, {set}, {gone}, {shortcut}, {alias} and {this} in a row's script text.
    QString expand(QString text) const;

    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    QProcess m_bus;
    std::unique_ptr<FakeFileManager> m_fileManager;
    std::unique_ptr<QDBusConnection> m_fileManagerBus;
    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
    std::unique_ptr<KUrlRecorder> m_opened;
    // Downloaded in this run under the identifiers '1' and '2', which the scripts in the rows pass
    // to the API.
    QString m_document;
    QString m_collection;
    // Downloaded in an earlier run: known to the history only.
    QString m_earlierDocument;
    QString m_earlierCollection;
    // Recorded like the others, but its file is never written.
    QString m_earlierGone;
    // An existing file that is recorded as a shortcut and not as a template, so the calls for
    // templates must refuse it.
    QString m_shortcut;
    // A symbolic link to m_earlierDocument that has no record itself.
    QString m_alias;
};

// Offers the content on the test server, downloads it through the plugin and waits for the end.
// Gives the path the plugin reports, or an empty text when the download fails or takes too long.
// The identifier travels in the address, as in "/t/doc?wdid=1", and the page later names the
// template by it.
QString tst_TemplateFileOps::download(const QByteArray& link, const QString& wdid, const QString& category,
                                      const QString& name, const QByteArray& content)
{
    m_store->addTemplate(link, name, content);
    KDownloader* downloader = KHomepage::instance()->downloader();
    // The spy has to exist before the download starts, or a quick end could be missed. The
    // signal's first argument is the path, the second tells success.
    QSignalSpy done(downloader, &KDownloader::templateDownloaded);
    KHomepage::instance()->startDownload(
        KDownloadRequest(m_server.url(link + "?wdid=" + wdid.toUtf8()), templateFilePath(category, name), QString()));
    if (!hptest::waitForSignal(done) || !done.at(0).at(1).toBool())
        return QString();
    return done.at(0).at(0).toString();
}

QVariant tst_TemplateFileOps::call(const QString& expr) const
{
    // The text only has to begin with a member of homepageapi, so a row can append more script, as
    // openFileOrFileSet() does with ':went-on'.
    return m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("homepageapi.") + expr);
}

void tst_TemplateFileOps::setFileHandler(bool present)
{
    // Destroying the recorder also drops the addresses it caught, while asking for a handler that
    // is already there keeps them.
    if (!present)
        m_opened.reset();
    else if (!m_opened)
        m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});
}

void tst_TemplateFileOps::initTestCase()
{
    // The plugin's folder, before anything reads the address set.
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), ""));
    // As the plugin opens its store on the way to the first homepage.
    QVERIFY2(openLocalStore(), "the plugin's store did not open");
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);

    // A session bus of our own; the test environment leaves none.
    m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--print-address", "--nofork"});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
    QVERIFY2(m_bus.waitForReadyRead(10000), m_bus.readAllStandardError().constData());
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY2(!address.isEmpty(), "dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             qPrintable(QDBusConnection::sessionBus().lastError().message()));

    m_fileManager = std::make_unique<FakeFileManager>();
    m_fileManagerBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-file-manager")));
    QVERIFY2(m_fileManagerBus->isConnected(), qPrintable(m_fileManagerBus->lastError().message()));
    QVERIFY2(m_fileManagerBus->registerObject(kPath, m_fileManager.get(), QDBusConnection::ExportAllSlots),
             qPrintable(m_fileManagerBus->lastError().message()));

    m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});

    m_document = download("/t/doc", QStringLiteral("1"), QStringLiteral("letters"), QStringLiteral("my letter.docx"),
                          "a letter");
    QVERIFY2(!m_document.isEmpty(), "the document's download failed");
    m_collection = download("/t/set", QStringLiteral("2"), KTemplateFolder::collectionFolderName(), QStringLiteral("set.docx"),
                            "a collection");
    QVERIFY2(!m_collection.isEmpty(), "the collection's download failed");
    QVERIFY2(isFileSetPath(m_collection), qPrintable(m_collection + QStringLiteral(" is not in the collection folder")));

    m_earlierDocument = templateFilePath(QStringLiteral("letters"), QStringLiteral("earlier letter.vrt"));
    m_earlierCollection = QFileInfo(m_collection).absolutePath() + QStringLiteral("/earlier pack.zip");
    m_earlierGone = templateFilePath(QStringLiteral("letters"), QStringLiteral("gone.vrt"));
    m_shortcut = hptest::homeDir() + QStringLiteral("/Desktop/Templates.desktop");
    m_alias = QFileInfo(m_earlierDocument).absolutePath() + QStringLiteral("/alias.vrt");
    QVERIFY(recordEarlier(m_earlierDocument, QStringLiteral("e1"), KWrittenFiles::Kind::Template, "an old letter"));
    QVERIFY(recordEarlier(m_earlierCollection, QStringLiteral("e2"), KWrittenFiles::Kind::Template, "PK old pack"));
    QVERIFY(recordEarlier(m_earlierGone, QStringLiteral("e3"), KWrittenFiles::Kind::Template, QByteArray()));
    QVERIFY(recordEarlier(m_shortcut, QString(), KWrittenFiles::Kind::Shortcut, "[Desktop Entry]\n"));
    QVERIFY(QFile::link(m_earlierDocument, m_alias));

    // The object is offered only to the plugin's own documents.
    const QString page = QStringLiteral("addins/homepage/page.html");
    QVERIFY(hptest::writeFile(page, "<html><body>page</body></html>"));
    m_view = std::make_unique<QWebView>();
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), KHomepage::instance());
    m_clock.drive(m_view.get());
    QSignalSpy loaded(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QLatin1Char('/') + page));
    QVERIFY2(hptest::waitForSignal(loaded), "the plugin's page did not finish loading");
    QCOMPARE(call(QStringLiteral("GetUserAgent()")).toString(), QStringLiteral("quireo"));
    m_window = KxApplication::instance()->createMainWindow();
}

bool tst_TemplateFileOps::recordEarlier(const QString& path, const QString& wdid, KWrittenFiles::Kind kind,
                                        const QByteArray& content)
{
    // Fills the record from the path: for ".../Desktop/Templates.desktop" the name is
    // "Templates.desktop" and the category "Desktop". The file is written first, and if that fails
    // nothing is recorded.
    KWrittenFiles::Entry e;
    e.path = path;
    e.md5 = KWrittenFiles::md5Hex(content);
    e.kind = kind;
    e.wdid = wdid;
    e.name = QFileInfo(path).fileName();
    e.category = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    e.time = QDateTime::currentDateTime().addDays(-3);
    return (content.isNull() || hptest::writeFile(path, content)) && KWrittenFiles::instance()->record(e);
}

QString tst_TemplateFileOps::expand(QString text) const
{
    // The closing brace belongs to each mark, so "{doc}" does not hit "{docdir}". "{doc}" is the
    // document of an earlier run and "{this}" the one of this run; an empty text stays empty.
    return text.replace(QLatin1String("{doc}"), m_earlierDocument)
        .replace(QLatin1String("{docdir}"), QFileInfo(m_earlierDocument).absolutePath())
        .replace(QLatin1String("{set}"), m_earlierCollection)
        .replace(QLatin1String("{gone}"), m_earlierGone)
        .replace(QLatin1String("{shortcut}"), m_shortcut)
        .replace(QLatin1String("{alias}"), m_alias)
        .replace(QLatin1String("{this}"), m_document);
}

void tst_TemplateFileOps::cleanupTestCase()
{
    m_opened.reset();
    // The API object was built on the view's pointer and has to go before it.
    m_api.reset();
    m_view.reset();
    delete m_window;
    // Qt Test runs this function even after initTestCase() failed, so the connection may not exist
    // yet. The bus is left before its daemon is ended.
    if (m_fileManagerBus)
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    m_bus.terminate();
    m_bus.waitForFinished();
}

void tst_TemplateFileOps::init()
{
    // Each row's calls stand for what the user asked for, after a while.
    m_clock.passQuietTime();
    qDeleteAll(notices());
    setFileHandler(true);
    m_opened->clear();
    m_fileManager->shown.clear();
    m_fileManager->startupIds.clear();
}

void tst_TemplateFileOps::openDir_data()
{
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<bool>("folderHandler"); // the system opens folders
    QTest::addColumn<QString>("wdid");       // script value
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("folderOpened");
    QTest::addColumn<bool>("notice");

    // The rows step down the ways to show a folder: the file manager, then the system's handler
    // for folders, then a notice. One way at most is used per row.
    QTest::newRow("file-manager-answers") << true << true << "'1'" << true << false << false;
    QTest::newRow("no-file-manager") << false << true << "'1'" << false << true << false;
    QTest::newRow("nothing-answers") << false << false << "'1'" << false << false << true;
    QTest::newRow("unknown-template") << true << true << "'9'" << false << false << false;
    // Template '1' exists, but the number 1 does not stand for it: the identifier has to be a
    // text.
    QTest::newRow("number-not-text") << true << true << "1" << false << false << false;
    QTest::newRow("null") << true << true << "null" << false << false << false;
}

void tst_TemplateFileOps::openDir()
{
    QFETCH(bool, fileManager);
    QFETCH(bool, folderHandler);
    QFETCH(QString, wdid);
    QFETCH(bool, shown);
    QFETCH(bool, folderOpened);
    QFETCH(bool, notice);

    // The service name outlasts a row, so both cases are set explicitly and the bus is asked to
    // confirm the result.
    if (fileManager)
        QVERIFY2(m_fileManagerBus->registerService(kService), qPrintable(m_fileManagerBus->lastError().message()));
    else
        m_fileManagerBus->unregisterService(kService);
    QCOMPARE(m_fileManagerBus->interface()->isServiceRegistered(kService).value(), fileManager);
    setFileHandler(folderHandler);
    // Runs on every way out, including the early return of a failed check, so the next test finds
    // the handler in place.
    const auto restore = qScopeGuard([this] { setFileHandler(true); });

    // The expected warning is also a check: the row fails if it never appears.
    if (notice)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^nothing showed the folder of")));
    // OpenDir answers false even when the folder is shown, so success can only be read from the
    // records below.
    QCOMPARE(call(QStringLiteral("OpenDir(%1)").arg(wdid)), QVariant(false));
    // The effects may come after the call has returned, so the row waits for the first one, up to
    // ten seconds. Rows expecting nothing give a late effect 300 ms to appear.
    if (shown || folderOpened)
        QTRY_VERIFY2_WITH_TIMEOUT(!m_fileManager->shown.isEmpty() || (m_opened && !m_opened->urls().isEmpty()),
                                  "neither the file manager nor the system was asked", 10000);
    else if (notice)
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 10000);
    else
        QTest::qWait(300);

    // The file manager must get a fully encoded address: "my letter.docx" ends as
    // "my%20letter.docx".
    const QString address = QUrl::fromLocalFile(m_document).toString(QUrl::FullyEncoded);
    QCOMPARE(m_fileManager->shown, shown ? QList<QStringList> {{address}} : QList<QStringList>());
    QCOMPARE(m_fileManager->startupIds, shown ? QStringList {QString()} : QStringList());
    // The file manager is given the file, so that it can point at it; the system's handler is
    // given only the folder around it.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_document).absolutePath());
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(), folderOpened ? QList<QUrl> {folder} : QList<QUrl>());
    QCOMPARE(notices().size(), notice ? 1 : 0);
    // The notice names the file and its folder, so the user can find the template by hand.
    if (notice) {
        const QString text = notices().at(0)->text();
        QVERIFY2(text.contains(QStringLiteral("\"my letter.docx\"")), qPrintable(text));
        QVERIFY2(text.contains(QFileInfo(m_document).absolutePath()), qPrintable(text));
    }
}

void tst_TemplateFileOps::openFileOrFileSet_data()
{
    QTest::addColumn<QString>("wdid");
    QTest::addColumn<bool>("deleted"); // the template's file is gone from disk
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("systemOpens");   // file handed to the system
    QTest::addColumn<QString>("documentOpens"); // file opened in a document tab
    QTest::addColumn<bool>("notice");

    // A document opens in this application's window and a collection goes to the system. Only a
    // collection that no program takes brings a notice; an unknown or deleted template just
    // answers false.
    QTest::newRow("document") << "1" << false << true << true << "" << "document" << false;
    QTest::newRow("collection") << "2" << false << true << true << "collection" << "" << false;
    QTest::newRow("collection-not-accepted") << "2" << false << false << false << "" << "" << true;
    QTest::newRow("unknown-template") << "9" << false << true << false << "" << "" << false;
    QTest::newRow("document-deleted") << "1" << true << true << false << "" << "" << false;
    QTest::newRow("collection-deleted") << "2" << true << true << false << "" << "" << false;
}

void tst_TemplateFileOps::openFileOrFileSet()
{
    QFETCH(QString, wdid);
    QFETCH(bool, deleted);
    QFETCH(bool, handler);
    QFETCH(bool, result);
    QFETCH(QString, systemOpens);
    QFETCH(QString, documentOpens);
    QFETCH(bool, notice);

    setFileHandler(handler);
    const auto restore = qScopeGuard([this] { setFileHandler(true); });
    // An empty name gives an empty path, and any name other than "document" gives the collection.
    const auto pathOf = [this](const QString& which) {
        return which == QLatin1String("document") ? m_document : which.isEmpty() ? QString() : m_collection;
    };

    // Set aside for the row; the record still names it.
    const QString file = pathOf(wdid == QLatin1String("1") ? QStringLiteral("document") : QStringLiteral("collection"));
    if (deleted)
        QVERIFY(QFile::rename(file, file + QStringLiteral(".aside")));
    // Later rows and tests need the same file, so it returns even when a check fails halfway.
    const auto putBack = qScopeGuard([&] {
        if (deleted)
            QFile::rename(file + QStringLiteral(".aside"), file);
    });

    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    if (notice)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));
    // The page's script goes on after the call: the message waits for the event loop.
    QCOMPARE(call(QStringLiteral("OpenFileOrFileSet('%1', true) + ':went-on'").arg(wdid)).toString(),
             (result ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(":went-on"));
    QCOMPARE(notices().size(), 0);
    // Checked without waiting, unlike in openDir(): here the file has been handed on by the time
    // the call returns.
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(),
             systemOpens.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl::fromLocalFile(pathOf(systemOpens))});
    QCOMPARE(opened.count(), documentOpens.isEmpty() ? 0 : 1);
    if (!documentOpens.isEmpty())
        QCOMPARE(opened.at(0).at(0).toString(), pathOf(documentOpens));

    if (notice) {
        QTRY_COMPARE(notices().size(), 1);
        QMessageBox* box = notices().at(0);
        // A modal box would stop the user from working on until it is answered, so neither this
        // box nor any other may be modal.
        QVERIFY2(!box->isModal() && !QApplication::activeModalWidget(), "the message blocks the suite");
        const QString name = QLatin1Char('"') + QFileInfo(m_collection).fileName() + QLatin1Char('"');
        QVERIFY2(box->text().contains(name), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QFileInfo(m_collection).absolutePath()), qPrintable(box->text()));
    } else {
        // A notice would come through the event loop, so it gets a moment to appear before its
        // absence is believed.
        QTest::qWait(50);
        QCOMPARE(notices().size(), 0);
    }
}

// Failures in a row make one message, which tells of the latest.
void tst_TemplateFileOps::noticesDoNotStack()
{
    // With neither a file manager nor a handler, each of the three calls below must fail.
    m_fileManagerBus->unregisterService(kService);
    setFileHandler(false);
    const auto restore = qScopeGuard([this] { setFileHandler(true); });
    // One ignoreMessage() covers one message, so the warning expected twice is announced twice.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^nothing showed the folder of")));

    QCOMPARE(call(QStringLiteral("OpenFileOrFileSet('2', true)")), QVariant(false));
    QCOMPARE(call(QStringLiteral("OpenFileOrFileSet('2', true)")), QVariant(false));
    QTRY_COMPARE(notices().size(), 1);
    // The pointer turns null if the box is deleted, so the wait below can tell a replaced box from
    // one whose text changed.
    const QPointer<QMessageBox> first = notices().at(0);
    QCOMPARE(call(QStringLiteral("OpenDir('1')")), QVariant(false));
    QTRY_VERIFY2_WITH_TIMEOUT(first && first->text().contains(QStringLiteral("\"my letter.docx\"")),
                              qPrintable(first ? first->text() : QStringLiteral("the first message is gone")), 10000);
    // The same box must still be the only one: the later failure changed its text instead of
    // opening a second.
    QCOMPARE(notices(), QList<QMessageBox*> {first.data()});
}

// The answer is the text "1" or "0", not a boolean, and follows the disk: the record of the
// download stays while the file is removed. The copy is moved back at the end because later tests
// open the same document.
void tst_TemplateFileOps::fileExistence()
{
    const QString copy = m_document + QStringLiteral(".kept");
    QVERIFY(QFile::copy(m_document, copy));
    QCOMPARE(call(QStringLiteral("IsFileExistent('1')")), QVariant(QStringLiteral("1")));
    QVERIFY(QFile::remove(m_document));
    QCOMPARE(call(QStringLiteral("IsFileExistent('1')")), QVariant(QStringLiteral("0")));
    QVERIFY(QFile::rename(copy, m_document));
}

void tst_TemplateFileOps::openDownloadedFile_data()
{
    QTest::addColumn<QString>("expr");   // the call; see expand()
    QTest::addColumn<bool>("handler");   // the system opens zip files
    QTest::addColumn<QString>("answer"); // the first line of the answer
    QTest::addColumn<QString>("systemOpens");
    QTest::addColumn<QString>("documentOpens");
    QTest::addColumn<bool>("notice");

    // The first rows are paths that must open. Those after them differ from a recorded path in one
    // respect each, and must be refused.
    QTest::newRow("earlier-document") << "OpenDownloadedFile('{doc}')" << true << "true" << "" << "{doc}" << false;
    // By identifier only this run's downloads are known.
    QTest::newRow("earlier-by-wdid") << "OpenFileOrFileSet('e1', false)" << true << "false" << "" << "" << false;
    QTest::newRow("this-run") << "OpenDownloadedFile('{this}')" << true << "true" << "" << "{this}" << false;
    // No test creates the folder "sub", so this works only if the ".." is resolved in the text of
    // the path before the comparison.
    QTest::newRow("dot-dot-back") << "OpenDownloadedFile('{docdir}/sub/../earlier letter.vrt')" << true << "true" << ""
                                  << "{doc}" << false;
    QTest::newRow("double-slash") << "OpenDownloadedFile('{docdir}//earlier letter.vrt')" << true << "true" << ""
                                  << "{doc}" << false;
    QTest::newRow("collection") << "OpenDownloadedFile('{set}')" << true << "true" << "{set}" << "" << false;
    QTest::newRow("collection-no-program") << "OpenDownloadedFile('{set}')" << false << "false" << "" << "" << true;
    // Being recorded is not enough; the file has to exist as well, and its absence brings no
    // notice.
    QTest::newRow("file-gone") << "OpenDownloadedFile('{gone}')" << true << "false" << "" << "" << false;
    QTest::newRow("desktop-shortcut") << "OpenDownloadedFile('{shortcut}')" << true << "false" << "" << "" << false;
    // The link leads to a recorded document but its own path is not recorded, so the comparison
    // must not follow links.
    QTest::newRow("link-to-listed") << "OpenDownloadedFile('{alias}')" << true << "false" << "" << "" << false;
    QTest::newRow("other-case") << "OpenDownloadedFile('{docdir}/Earlier letter.vrt')" << true << "false" << "" << ""
                                << false;
    QTest::newRow("relative") << "OpenDownloadedFile('letters/earlier letter.vrt')" << true << "false" << "" << ""
                              << false;
    QTest::newRow("file-address") << "OpenDownloadedFile('file://{doc}')" << true << "false" << "" << "" << false;
    QTest::newRow("not-listed") << "OpenDownloadedFile('/etc/hosts')" << true << "false" << "" << "" << false;
    QTest::newRow("number") << "OpenDownloadedFile(1)" << true << "false" << "" << "" << false;
    QTest::newRow("null") << "OpenDownloadedFile(null)" << true << "false" << "" << "" << false;
    // Script would turn a one-element array into exactly the recorded path, so an answer of false
    // shows that the value's type is checked and not just its text.
    QTest::newRow("array") << "OpenDownloadedFile(['{doc}'])" << true << "false" << "" << "" << false;
    // Calling without the argument throws in the page instead of answering false; the error
    // continues with a list of candidates on further lines.
    QTest::newRow("no-argument") << "OpenDownloadedFile()" << true
                                 << "Error: too few arguments in call to OpenDownloadedFile(); candidates are" << ""
                                 << "" << false;
}

// A template of an earlier run opens by the path the history gave, as this
// run's open by their identifier; nothing else opens through it.
void tst_TemplateFileOps::openDownloadedFile()
{
    QFETCH(QString, expr);
    QFETCH(bool, handler);
    QFETCH(QString, answer);
    QFETCH(QString, systemOpens);
    QFETCH(QString, documentOpens);
    QFETCH(bool, notice);
    setFileHandler(handler);
    const auto restore = qScopeGuard([this] { setFileHandler(true); });
    // A document open already is only brought to the front.
    for (KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx(); bar->count() > 0;)
        m_window->closeCurrentTab();
    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    if (notice)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));

    // The wrapper turns both outcomes into text: a boolean becomes "true" or "false", and a thrown
    // error becomes its message, so one column can hold either.
    const QString result = m_view->page()->mainFrame()
                               ->evaluateJavaScript(QStringLiteral("(function(){ try { return String(homepageapi.%1); }"
                                                                   " catch (e) { return String(e); } })()")
                                                        .arg(expand(expr)))
                               .toString();
    // Keeps the first line alone, which drops the candidates listed after an error.
    QCOMPARE(result.section(QLatin1Char('\n'), 0, 0), answer);
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(),
             systemOpens.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl::fromLocalFile(expand(systemOpens))});
    QCOMPARE(opened.count(), documentOpens.isEmpty() ? 0 : 1);
    if (!documentOpens.isEmpty())
        QCOMPARE(opened.at(0).at(0).toString(), expand(documentOpens));
    if (notice) {
        QTRY_COMPARE(notices().size(), 1);
        const QString text = notices().at(0)->text();
        QVERIFY2(text.contains(QStringLiteral("\"earlier pack.zip\"")), qPrintable(text));
    } else {
        QTest::qWait(50);
        QCOMPARE(notices().size(), 0);
    }
}

void tst_TemplateFileOps::showDownloadedFile_data()
{
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<QString>("path"); // script value; see expand()
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("shown");        // the file the file manager shows
    QTest::addColumn<QString>("folderOpened"); // the folder the system opens

    QTest::newRow("earlier") << true << "'{doc}'" << true << "{doc}" << "";
    QTest::newRow("this-run") << true << "'{this}'" << true << "{this}" << "";
    QTest::newRow("dot-dot-back") << true << "'{docdir}/sub/../earlier letter.vrt'" << true << "{doc}" << "";
    // Opening the folder through the system still counts as success, so the answer stays true.
    QTest::newRow("no-file-manager") << false << "'{doc}'" << true << "" << "{docdir}";
    QTest::newRow("file-gone") << true << "'{gone}'" << false << "" << "";
    QTest::newRow("desktop-shortcut") << true << "'{shortcut}'" << false << "" << "";
    QTest::newRow("link-to-listed") << true << "'{alias}'" << false << "" << "";
    QTest::newRow("not-listed") << true << "'/etc/hosts'" << false << "" << "";
    QTest::newRow("number") << true << "3" << false << "" << "";
    QTest::newRow("null") << true << "null" << false << "" << "";
}

void tst_TemplateFileOps::showDownloadedFile()
{
    QFETCH(bool, fileManager);
    QFETCH(QString, path);
    QFETCH(bool, answer);
    QFETCH(QString, shown);
    QFETCH(QString, folderOpened);
    // Set both ways for each row, since the name may still be held from the row or test before.
    if (fileManager)
        QVERIFY2(m_fileManagerBus->registerService(kService), qPrintable(m_fileManagerBus->lastError().message()));
    else
        m_fileManagerBus->unregisterService(kService);

    // Unlike OpenDir, this call tells the script whether the path was accepted. The showing itself
    // may follow later, hence the wait below.
    QCOMPARE(call(QStringLiteral("ShowDownloadedFile(%1)").arg(expand(path))), QVariant(answer));
    if (!shown.isEmpty() || !folderOpened.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT(!m_fileManager->shown.isEmpty() || !m_opened->urls().isEmpty(),
                                  "neither the file manager nor the system was asked", 10000);
    else
        QTest::qWait(300);
    // Only meaningful when the row expects a file to be shown; with an empty column the comparison
    // uses an empty list instead.
    const QString address = QUrl::fromLocalFile(expand(shown)).toString(QUrl::FullyEncoded);
    QCOMPARE(m_fileManager->shown, shown.isEmpty() ? QList<QStringList>() : QList<QStringList> {{address}});
    QCOMPARE(m_opened->urls(),
             folderOpened.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl::fromLocalFile(expand(folderOpened))});
}

void tst_TemplateFileOps::newDocument_data()
{
    QTest::addColumn<QString>("app");      // script value
    QTest::addColumn<bool>("installed");   // the spreadsheet's program and blank template are there
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("outcome");  // "tab": a blank tab here; "started": the spreadsheet started

    // 'vrd' opens a tab here and 'sq' starts another program. The names are matched exactly, so
    // 'SQ' is as unknown as 'editor'.
    QTest::newRow("this-application") << "'vrd'" << true << true << "tab";
    QTest::newRow("another-application") << "'sq'" << true << true << "started";
    QTest::newRow("not-installed") << "'sq'" << false << false << "";
    QTest::newRow("other-case") << "'SQ'" << true << false << "";
    QTest::newRow("unknown") << "'editor'" << true << false << "";
    QTest::newRow("empty") << "''" << true << false << "";
    QTest::newRow("number") << "1" << true << false << "";
    QTest::newRow("null") << "null" << true << false << "";
}

// A blank document of this application in this window; one of another is
// that application's, started on an empty template of its type.
void tst_TemplateFileOps::newDocument()
{
    QFETCH(QString, app);
    QFETCH(bool, installed);
    QFETCH(bool, answer);
    QFETCH(QString, outcome);
    // The API is expected to look for the program in the application folder and for its blank
    // template in the plugin's folder, so the test places both there.
    const QString program = hptest::appDir() + QStringLiteral("/sq");
    const QString blank = hptest::appDir() + QStringLiteral("/addins/homepage/blank/blank.sqt");
    const QString arguments = hptest::rootDir() + QStringLiteral("/sq-arguments");
    // Removes what an earlier row left, as the existence of this file is the proof that the
    // program was started.
    QFile::remove(arguments);
    QFile::remove(program);
    QFile::remove(blank);
    const auto tidy = qScopeGuard([&] {
        QFile::remove(program);
        QFile::remove(blank);
    });
    if (installed) {
        // The program is a shell script that writes each of its arguments on a line of its own.
        // Started on the blank template alone, it leaves that path and one line break, which is
        // what the check below compares.
        QVERIFY(hptest::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(hptest::writeFile(blank, QByteArray()));
    }
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    const int tabs = bar->count();
    // The search is case-sensitive, so this applies to the "not-installed" row alone; names that
    // are not known are refused without a warning.
    if (!answer && app.contains(QLatin1String("sq")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no blank document of")));

    QCOMPARE(call(QStringLiteral("NewDocument(%1)").arg(app)), QVariant(answer));
    if (outcome == QLatin1String("started")) {
        // The program runs on its own after the call has returned, so the file is polled until its
        // content is complete.
        QTRY_COMPARE(hptest::readFile(arguments), blank.toUtf8() + '\n');
    } else {
        QTest::qWait(100);
        QVERIFY2(!QFile::exists(arguments), "the spreadsheet was started");
    }
    // A started program must not add a tab here as well, so the count is checked for every row.
    QCOMPARE(bar->count(), tabs + (outcome == QLatin1String("tab") ? 1 : 0));
    if (outcome == QLatin1String("tab")) {
        // Blank means that the document has neither a file of its own nor a template it was made
        // from.
        auto* doc = qobject_cast<KxSubWindow*>(bar->currentSubWindow()->widget());
        QVERIFY2(doc && doc->filePath().isEmpty() && doc->templatePath().isEmpty(), "the new tab is no blank document");
        // Closes the tab again, so that the window is left as the row found it.
        m_window->closeCurrentTab();
    }
}

HP_TEST_MAIN(tst_TemplateFileOps)
#include "tst_templatefileops.moc"
