#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/kunzip.h"
#include "jsapi/khomepagejsapi.h"
#include "jsapi/ktemplatefileops.h"
#include "plugin/khomepage.h"
#include "config/khomepagesettings.h"

#include "hptest.h"
#include "ktestserver.h"
#include "kurlrecorder.h"
#include "kteststore.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for the desktop's file manager on the test's own session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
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

private:
    // Calls homepageapi in the page, as the page's script does.
    QVariant call(const QString& expr) const;
    void setFileHandler(bool present);
    QString download(const QByteArray& link, const QString& wdid, const QString& category, const QString& name,
                     const QByteArray& content);

    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    QProcess m_bus;
    std::unique_ptr<FakeFileManager> m_fileManager;
    std::unique_ptr<QDBusConnection> m_fileManagerBus;
    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    KxMainWindow* m_window = nullptr;
    std::unique_ptr<KUrlRecorder> m_opened;
    QString m_document;
    QString m_collection;
};

QString tst_TemplateFileOps::download(const QByteArray& link, const QString& wdid, const QString& category,
                                      const QString& name, const QByteArray& content)
{
    m_store->addTemplate(link, name, content);
    KDownloader* downloader = KHomepage::instance()->downloader();
    QSignalSpy done(downloader, &KDownloader::templateDownloaded);
    KHomepage::instance()->startDownload(
        KDownloadRequest(m_server.url(link + "?wdid=" + wdid.toUtf8()), templateFilePath(category, name), QString()));
    if (!hptest::waitForSignal(done) || !done.at(0).at(1).toBool())
        return QString();
    return done.at(0).at(0).toString();
}

QVariant tst_TemplateFileOps::call(const QString& expr) const
{
    return m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("homepageapi.") + expr);
}

void tst_TemplateFileOps::setFileHandler(bool present)
{
    if (!present)
        m_opened.reset();
    else if (!m_opened)
        m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});
}

void tst_TemplateFileOps::initTestCase()
{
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
    m_collection = download("/t/set", QStringLiteral("2"), fileSetFolderName(), QStringLiteral("set.docx"),
                            "a collection");
    QVERIFY2(!m_collection.isEmpty(), "the collection's download failed");
    QVERIFY2(isFileSetPath(m_collection), qPrintable(m_collection + QStringLiteral(" is not in the collection folder")));

    // The object is offered only to the plugin's own documents.
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), ""));
    const QString page = QStringLiteral("addins/homepage/page.html");
    QVERIFY(hptest::writeFile(page, "<html><body>page</body></html>"));
    m_view = std::make_unique<QWebView>();
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), KHomepage::instance());
    QSignalSpy loaded(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QLatin1Char('/') + page));
    QVERIFY2(hptest::waitForSignal(loaded), "the plugin's page did not finish loading");
    QCOMPARE(call(QStringLiteral("GetUserAgent()")).toString(), QStringLiteral("quireo"));
    m_window = KxApplication::instance()->createMainWindow();
}

void tst_TemplateFileOps::cleanupTestCase()
{
    m_opened.reset();
    m_api.reset();
    m_view.reset();
    delete m_window;
    if (m_fileManagerBus)
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    m_bus.terminate();
    m_bus.waitForFinished();
}

void tst_TemplateFileOps::init()
{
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

    QTest::newRow("file-manager-answers") << true << true << "'1'" << true << false << false;
    QTest::newRow("no-file-manager") << false << true << "'1'" << false << true << false;
    QTest::newRow("nothing-answers") << false << false << "'1'" << false << false << true;
    QTest::newRow("unknown-template") << true << true << "'9'" << false << false << false;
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

    if (fileManager)
        QVERIFY2(m_fileManagerBus->registerService(kService), qPrintable(m_fileManagerBus->lastError().message()));
    else
        m_fileManagerBus->unregisterService(kService);
    QCOMPARE(m_fileManagerBus->interface()->isServiceRegistered(kService).value(), fileManager);
    setFileHandler(folderHandler);
    const auto restore = qScopeGuard([this] { setFileHandler(true); });

    if (notice)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^nothing showed the folder of")));
    QCOMPARE(call(QStringLiteral("OpenDir(%1)").arg(wdid)), QVariant(false));
    if (shown || folderOpened)
        QTRY_VERIFY2_WITH_TIMEOUT(!m_fileManager->shown.isEmpty() || (m_opened && !m_opened->urls().isEmpty()),
                                  "neither the file manager nor the system was asked", 10000);
    else if (notice)
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 10000);
    else
        QTest::qWait(300);

    const QString address = QUrl::fromLocalFile(m_document).toString(QUrl::FullyEncoded);
    QCOMPARE(m_fileManager->shown, shown ? QList<QStringList> {{address}} : QList<QStringList>());
    QCOMPARE(m_fileManager->startupIds, shown ? QStringList {QString()} : QStringList());
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_document).absolutePath());
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(), folderOpened ? QList<QUrl> {folder} : QList<QUrl>());
    QCOMPARE(notices().size(), notice ? 1 : 0);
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
    const auto pathOf = [this](const QString& which) {
        return which == QLatin1String("document") ? m_document : which.isEmpty() ? QString() : m_collection;
    };

    // Set aside for the row; the record still names it.
    const QString file = pathOf(wdid == QLatin1String("1") ? QStringLiteral("document") : QStringLiteral("collection"));
    if (deleted)
        QVERIFY(QFile::rename(file, file + QStringLiteral(".aside")));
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
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(),
             systemOpens.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl::fromLocalFile(pathOf(systemOpens))});
    QCOMPARE(opened.count(), documentOpens.isEmpty() ? 0 : 1);
    if (!documentOpens.isEmpty())
        QCOMPARE(opened.at(0).at(0).toString(), pathOf(documentOpens));

    if (notice) {
        QTRY_COMPARE(notices().size(), 1);
        QMessageBox* box = notices().at(0);
        QVERIFY2(!box->isModal() && !QApplication::activeModalWidget(), "the message blocks the suite");
        const QString name = QLatin1Char('"') + QFileInfo(m_collection).fileName() + QLatin1Char('"');
        QVERIFY2(box->text().contains(name), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QFileInfo(m_collection).absolutePath()), qPrintable(box->text()));
    } else {
        QTest::qWait(50);
        QCOMPARE(notices().size(), 0);
    }
}

// Failures in a row make one message, which tells of the latest.
void tst_TemplateFileOps::noticesDoNotStack()
{
    m_fileManagerBus->unregisterService(kService);
    setFileHandler(false);
    const auto restore = qScopeGuard([this] { setFileHandler(true); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no program took the template collection")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^nothing showed the folder of")));

    QCOMPARE(call(QStringLiteral("OpenFileOrFileSet('2', true)")), QVariant(false));
    QCOMPARE(call(QStringLiteral("OpenFileOrFileSet('2', true)")), QVariant(false));
    QTRY_COMPARE(notices().size(), 1);
    const QPointer<QMessageBox> first = notices().at(0);
    QCOMPARE(call(QStringLiteral("OpenDir('1')")), QVariant(false));
    QTRY_VERIFY2_WITH_TIMEOUT(first && first->text().contains(QStringLiteral("\"my letter.docx\"")),
                              qPrintable(first ? first->text() : QStringLiteral("the first message is gone")), 10000);
    QCOMPARE(notices(), QList<QMessageBox*> {first.data()});
}

void tst_TemplateFileOps::fileExistence()
{
    const QString copy = m_document + QStringLiteral(".kept");
    QVERIFY(QFile::copy(m_document, copy));
    QCOMPARE(call(QStringLiteral("IsFileExistent('1')")), QVariant(QStringLiteral("1")));
    QVERIFY(QFile::remove(m_document));
    QCOMPARE(call(QStringLiteral("IsFileExistent('1')")), QVariant(QStringLiteral("0")));
    QVERIFY(QFile::rename(copy, m_document));
}

HP_TEST_MAIN(tst_TemplateFileOps)
#include "tst_templatefileops.moc"
