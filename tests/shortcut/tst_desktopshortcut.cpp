#include "hptest.h"
#include "ktestserver.h"

#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "shortcut/kdesktopshortcut.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QStandardPaths>
#include <QWebView>

#include <memory>

namespace {

QByteArray pngPicture(QRgb colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray kRedPng = pngPicture(qRgb(255, 0, 0));
const QByteArray kBluePng = pngPicture(qRgb(0, 0, 255));
const QString kLink = QStringLiteral("https://example.test/start?from=homepage&x=1");

QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString iconFolder()
{
    return KDesktopShortcut::defaultIconFolder();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray urlFileContent(const QString& link, const QString& iconPath)
{
    return "[InternetShortcut]\r\nURL=" + link.toUtf8() + "\r\nIconFile=" + iconPath.toUtf8()
           + "\r\nIconIndex=0\r\n";
}

QNetworkAccessManager* managerOf(QObject* creator)
{
    return creator->findChild<QNetworkAccessManager*>();
}

} // namespace

class tst_DesktopShortcut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void names_data();
    void names();
    void refusedNames_data();
    void refusedNames();
    void failedPicture_data();
    void failedPicture();
    void iconWithoutShortcut_data();
    void iconWithoutShortcut();
    void laterFinisherWins();
    void desktopCreatedWhenMissing();
    void throughPageApi_data();
    void throughPageApi();

private:
    // Creates one shortcut and waits until its picture request has ended.
    bool createAndWait(KDesktopShortcut& creator, const QString& name, const QString& link, const QString& picUrl);
    QString pic(const QByteArray& target) const { return m_server.url(target).toString(); }

    KTestServer m_server;
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

void tst_DesktopShortcut::initTestCase()
{
    qRegisterMetaType<QNetworkReply*>();
    m_server.setReply("/red.png", KTestServer::Reply::content(kRedPng, "image/png"));
    m_server.setReply("/blue.png", KTestServer::Reply::content(kBluePng, "image/png"));
    m_server.setReply("/empty.png", KTestServer::Reply::content(QByteArray(), "image/png"));
    m_server.setReply("/moved.png", KTestServer::Reply::redirect(302, "/red.png"));
    const std::shared_ptr<QSemaphore> release = m_release;
    m_server.setHandler("/held.png", [release](const KTestServer::Request&) {
        release->tryAcquire(1, 30000);
        return KTestServer::Reply::content(kRedPng, "image/png");
    });
    QVERIFY(m_server.start());
    QVERIFY(!desktop().isEmpty());
    QVERIFY(desktop().startsWith(hptest::rootDir()));
    QVERIFY(iconFolder().startsWith(hptest::rootDir()));
}

void tst_DesktopShortcut::init()
{
    QDir(desktop()).removeRecursively();
    QVERIFY(QDir().mkpath(desktop()));
    QDir(iconFolder()).removeRecursively();
    m_server.clearRequests();
}

void tst_DesktopShortcut::cleanupTestCase()
{
    m_release->release(10);
    m_server.stop();
}

bool tst_DesktopShortcut::createAndWait(KDesktopShortcut& creator, const QString& name, const QString& link,
                                        const QString& picUrl)
{
    QSignalSpy done(managerOf(&creator), &QNetworkAccessManager::finished);
    creator.create(name, link, picUrl, QStringLiteral("A description"));
    return hptest::waitForSignal(done);
}

void tst_DesktopShortcut::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iconFile");
    QTest::addColumn<QString>("urlFile"); // empty: no shortcut

    QTest::newRow("spaces") << "My Site" << "My Site.ico" << "My Site.url";
    QTest::newRow("ico-suffix") << "a.ico" << "a.ico" << "a.ico.url";
    QTest::newRow("ico-suffix-upper") << "a.ICO" << "a.ICO" << "a.ICO.url";
    QTest::newRow("other-suffix") << "x.png" << "x.png.ico" << "x.png.url";
    QTest::newRow("unicode") << QStringLiteral("Stra\u00dfe \u6587") << QStringLiteral("Stra\u00dfe \u6587.ico")
                             << QStringLiteral("Stra\u00dfe \u6587.url");
    QTest::newRow("empty") << "" << ".ico" << "";
}

void tst_DesktopShortcut::names()
{
    QFETCH(QString, name);
    QFETCH(QString, iconFile);
    QFETCH(QString, urlFile);

    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, name, kLink, pic("/red.png")));

    QCOMPARE(entries(iconFolder()), QStringList{iconFile});
    const QString iconPath = iconFolder() + QLatin1Char('/') + iconFile;
    // The picture is stored as received, PNG and all.
    QCOMPARE(hptest::readFile(iconPath), kRedPng);
    if (urlFile.isEmpty()) {
        QCOMPARE(entries(desktop()), QStringList());
        return;
    }
    QCOMPARE(entries(desktop()), QStringList{urlFile});
    QCOMPARE(hptest::readFile(desktop() + QLatin1Char('/') + urlFile), urlFileContent(kLink, iconPath));
}

void tst_DesktopShortcut::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent-path") << "../../evil";
    QTest::newRow("absolute") << QString(hptest::rootDir() + QStringLiteral("/evil"));
    QTest::newRow("sub-folder") << "sub/evil";
    QTest::newRow("backslash") << "..\\evil";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot-dot") << "..";
}

void tst_DesktopShortcut::refusedNames()
{
    QFETCH(QString, name);

    KDesktopShortcut creator;
    creator.create(name, kLink, pic("/red.png"), QString());
    QVERIFY(managerOf(&creator)->findChildren<QNetworkReply*>().isEmpty());

    // A request after it: when it is done, the refused one would be too.
    QVERIFY(createAndWait(creator, QStringLiteral("good"), kLink, pic("/blue.png")));
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("good.url")});
    QCOMPARE(entries(iconFolder()), QStringList{QStringLiteral("good.ico")});
    QDirIterator it(hptest::rootDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(!QFileInfo(path).fileName().contains(QLatin1String("evil"))
                     && !QFileInfo(path).fileName().startsWith(QLatin1String("..")),
                 qPrintable(path));
    }
}

void tst_DesktopShortcut::failedPicture_data()
{
    QTest::addColumn<QString>("picUrl");
    QTest::newRow("not-found") << pic("/missing.png");
    QTest::newRow("connection-refused")
        << QStringLiteral("http://127.0.0.1:%1/red.png").arg(KTestServer::closedPort());
    QTest::newRow("empty-body") << pic("/empty.png");
    // Not followed: the redirect's own body is empty.
    QTest::newRow("redirect") << pic("/moved.png");
    QTest::newRow("no-address") << "";
    QTest::newRow("malformed") << "http://[::1";
}

void tst_DesktopShortcut::failedPicture()
{
    QFETCH(QString, picUrl);

    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), kLink, picUrl));
    QCOMPARE(entries(desktop()), QStringList());
    QVERIFY(QFileInfo(iconFolder()).isDir());
    QCOMPARE(entries(iconFolder()), QStringList());
}

void tst_DesktopShortcut::iconWithoutShortcut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::newRow("empty-link") << "Site" << "";
    // The .url format holds one value per line: a break would add keys.
    QTest::newRow("line-break-in-link") << "Site" << "https://example.test/\r\nIconFile=/etc/passwd";
    QTest::newRow("line-break-in-name") << "Site\r\nIconIndex=5" << kLink;
}

void tst_DesktopShortcut::iconWithoutShortcut()
{
    QFETCH(QString, name);
    QFETCH(QString, link);

    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, name, link, pic("/red.png")));
    QCOMPARE(entries(iconFolder()), QStringList{name + QStringLiteral(".ico")});
    QCOMPARE(entries(desktop()), QStringList());
}

void tst_DesktopShortcut::laterFinisherWins()
{
    KDesktopShortcut creator;
    QSignalSpy done(managerOf(&creator), &QNetworkAccessManager::finished);
    const QString firstLink = QStringLiteral("https://first.example.test/");
    const QString secondLink = QStringLiteral("https://second.example.test/");
    creator.create(QStringLiteral("Same"), firstLink, pic("/held.png"), QString());
    creator.create(QStringLiteral("Same"), secondLink, pic("/blue.png"), QString());

    const QString icon = iconFolder() + QStringLiteral("/Same.ico");
    const QString url = desktop() + QStringLiteral("/Same.url");
    QVERIFY(hptest::waitForSignal(done, 1));
    QCOMPARE(hptest::readFile(icon), kBluePng);
    QCOMPARE(hptest::readFile(url), urlFileContent(secondLink, icon));

    m_release->release();
    QVERIFY(hptest::waitForSignal(done, 2));
    QCOMPARE(hptest::readFile(icon), kRedPng);
    QCOMPARE(hptest::readFile(url), urlFileContent(firstLink, icon));
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Same.url")});
    QCOMPARE(entries(iconFolder()), QStringList{QStringLiteral("Same.ico")});
}

void tst_DesktopShortcut::desktopCreatedWhenMissing()
{
    QVERIFY(QDir(desktop()).removeRecursively());
    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), kLink, pic("/red.png")));
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Site.url")});
}

void tst_DesktopShortcut::throughPageApi_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picUrl");
    QTest::addColumn<QStringList>("desktopFiles");
    QTest::newRow("made") << "Site" << pic("/red.png") << QStringList{QStringLiteral("Site.url")};
    QTest::newRow("picture-missing") << "Site" << pic("/missing.png") << QStringList();
    QTest::newRow("name-refused") << "../Site" << pic("/red.png") << QStringList();
}

void tst_DesktopShortcut::throughPageApi()
{
    QFETCH(QString, name);
    QFETCH(QString, picUrl);
    QFETCH(QStringList, desktopFiles);

    QWebView view;
    KHomePageJSApi api(&view, KHomepage::instance());
    KDesktopShortcut* creator = KHomepage::instance()->desktopShortcut();
    QNetworkAccessManager* manager = managerOf(creator);
    QSignalSpy done(manager, &QNetworkAccessManager::finished);
    const QList<QNetworkReply*> repliesBefore = manager->findChildren<QNetworkReply*>();
    const QStringList besideDesktop = entries(QFileInfo(desktop()).absolutePath());

    QCOMPARE(api.createShortcut(name, kLink, picUrl, QStringLiteral("desc")), QVariant(true));
    if (KDesktopShortcut::isAcceptedName(name)) {
        QVERIFY(hptest::waitForSignal(done));
    } else {
        // A download starts inside the call; a refused name must start none.
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
            QVERIFY2(repliesBefore.contains(reply), qPrintable(QStringLiteral("a picture request for ") + name));
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(entries(iconFolder()), QStringList());
        QCOMPARE(entries(QFileInfo(desktop()).absolutePath()), besideDesktop);
    }
    QCOMPARE(entries(desktop()), desktopFiles);
}

HP_TEST_MAIN(tst_DesktopShortcut)
#include "tst_desktopshortcut.moc"
