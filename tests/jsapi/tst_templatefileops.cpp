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

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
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
    void fileExistence();

private:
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

void tst_TemplateFileOps::initTestCase()
{
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);

    // A session bus of our own; the test environment leaves none.
    m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--print-address", "--nofork"});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
    QVERIFY(m_bus.waitForReadyRead(10000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    m_fileManager = std::make_unique<FakeFileManager>();
    m_fileManagerBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-file-manager")));
    QVERIFY(m_fileManagerBus->isConnected());
    QVERIFY(m_fileManagerBus->registerObject(kPath, m_fileManager.get(), QDBusConnection::ExportAllSlots));

    m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});

    m_document = download("/t/doc", QStringLiteral("1"), QStringLiteral("letters"), QStringLiteral("my letter.docx"),
                          "a letter");
    QVERIFY(!m_document.isEmpty());
    m_collection = download("/t/set", QStringLiteral("2"), fileSetFolderName(), QStringLiteral("set.docx"),
                            "a collection");
    QVERIFY(!m_collection.isEmpty());
    QVERIFY(isFileSetPath(m_collection));

    m_view = std::make_unique<QWebView>();
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), KHomepage::instance());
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
    m_opened->clear();
    m_fileManager->shown.clear();
    m_fileManager->startupIds.clear();
}

void tst_TemplateFileOps::openDir_data()
{
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<QVariant>("wdid");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("folderOpened");

    QTest::newRow("file-manager-answers") << true << QVariant(QStringLiteral("1")) << true << false;
    QTest::newRow("no-file-manager") << false << QVariant(QStringLiteral("1")) << false << true;
    QTest::newRow("unknown-template") << true << QVariant(QStringLiteral("9")) << false << false;
    QTest::newRow("number-not-text") << true << QVariant(1.0) << false << false;
    QTest::newRow("null") << true << QVariant() << false << false;
}

void tst_TemplateFileOps::openDir()
{
    QFETCH(bool, fileManager);
    QFETCH(QVariant, wdid);
    QFETCH(bool, shown);
    QFETCH(bool, folderOpened);

    if (fileManager)
        QVERIFY(m_fileManagerBus->registerService(kService));
    else
        m_fileManagerBus->unregisterService(kService);
    QCOMPARE(m_fileManagerBus->interface()->isServiceRegistered(kService).value(), fileManager);

    QCOMPARE(m_api->OpenDir(wdid), QVariant(false));
    if (shown || folderOpened)
        QTRY_VERIFY_WITH_TIMEOUT(!m_fileManager->shown.isEmpty() || !m_opened->urls().isEmpty(), 10000);
    else
        QTest::qWait(300);

    const QString address = QUrl::fromLocalFile(m_document).toString(QUrl::FullyEncoded);
    QCOMPARE(m_fileManager->shown, shown ? QList<QStringList> {{address}} : QList<QStringList>());
    QCOMPARE(m_fileManager->startupIds, shown ? QStringList {QString()} : QStringList());
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_document).absolutePath());
    QCOMPARE(m_opened->urls(), folderOpened ? QList<QUrl> {folder} : QList<QUrl>());
}

void tst_TemplateFileOps::openFileOrFileSet_data()
{
    QTest::addColumn<QString>("wdid");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("systemOpens");   // file handed to the system
    QTest::addColumn<QString>("documentOpens"); // file opened in a document tab

    QTest::newRow("document") << "1" << true << true << "" << "document";
    QTest::newRow("collection") << "2" << true << true << "collection" << "";
    QTest::newRow("collection-not-accepted") << "2" << false << false << "" << "";
    QTest::newRow("unknown-template") << "9" << true << true << "" << "";
}

void tst_TemplateFileOps::openFileOrFileSet()
{
    QFETCH(QString, wdid);
    QFETCH(bool, handler);
    QFETCH(bool, result);
    QFETCH(QString, systemOpens);
    QFETCH(QString, documentOpens);

    if (!handler)
        m_opened.reset();
    const auto restore = qScopeGuard([this] {
        if (!m_opened)
            m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});
    });
    const auto pathOf = [this](const QString& which) {
        return which == QLatin1String("document") ? m_document : which.isEmpty() ? QString() : m_collection;
    };

    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    QCOMPARE(m_api->OpenFileOrFileSet(wdid, true), QVariant(result));
    QCOMPARE(m_opened ? m_opened->urls() : QList<QUrl>(), systemOpens.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl::fromLocalFile(pathOf(systemOpens))});
    QCOMPARE(opened.count(), documentOpens.isEmpty() ? 0 : 1);
    if (!documentOpens.isEmpty())
        QCOMPARE(opened.at(0).at(0).toString(), pathOf(documentOpens));
}

void tst_TemplateFileOps::fileExistence()
{
    const QString copy = m_document + QStringLiteral(".kept");
    QVERIFY(QFile::copy(m_document, copy));
    QCOMPARE(m_api->IsFileExistent(QStringLiteral("1")), QVariant(QStringLiteral("1")));
    QVERIFY(QFile::remove(m_document));
    QCOMPARE(m_api->IsFileExistent(QStringLiteral("1")), QVariant(QStringLiteral("0")));
    QVERIFY(QFile::rename(copy, m_document));
}

HP_TEST_MAIN(tst_TemplateFileOps)
#include "tst_templatefileops.moc"
