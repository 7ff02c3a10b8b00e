// glib first: Qt defines "signals" away.
#include <glib.h>

#include "hptest.h"
#include "ktestserver.h"

#include "config/khomepagesettings.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "shortcut/kdesktopshortcut.h"
#include "storage/kwrittenfiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <sys/stat.h>

#include <limits>
#include <memory>

Q_DECLARE_METATYPE(KTestServer::Reply)

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An icon file holding the pictures in this order, as Windows favicons do.
QByteArray iconFile(const QList<QImage>& images)
{
    QByteArray header = QByteArray::fromHex("00000100") + char(images.size()) + char(0);
    QByteArray entries;
    QByteArray data;
    const int start = 6 + 16 * images.size();
    for (const QImage& image : images) {
        // A one-picture file from Qt: 6 bytes of header, one 16-byte entry, the data.
        const QByteArray single = encoded(image, "ico");
        QByteArray entry = single.mid(6, 16);
        const quint32 offset = quint32(start + data.size());
        for (int i = 0; i < 4; ++i)
            entry[12 + i] = char((offset >> (8 * i)) & 0xff);
        entries += entry;
        data += single.mid(22);
    }
    return header + entries + data;
}

const QImage kRed = filled(4, 4, qRgb(255, 0, 0));
const QByteArray kRedPng = encoded(kRed, "PNG");
const QByteArray kBluePng = encoded(filled(4, 4, qRgb(0, 0, 255)), "PNG");
const QString kLink = QStringLiteral("https://example.test/start?from=homepage&x=1");
const QString kDesc = QStringLiteral("A description");
const qint64 kMiB = 1024 * 1024;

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
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

QNetworkAccessManager* managerOf(QObject* creator)
{
    return creator->findChild<QNetworkAccessManager*>();
}

QByteArray entryText(const QString& name, const QString& link, const QString& icon, const QString& comment)
{
    QByteArray text = "[Desktop Entry]\nType=Link\nName=" + name.toUtf8() + "\nURL=" + link.toUtf8()
                      + "\nIcon=" + icon.toUtf8() + '\n';
    if (!comment.isEmpty())
        text += "Comment=" + comment.toUtf8() + '\n';
    return text;
}

// The line of key in the entry at path, without "key="; empty when none.
QString entryLine(const QString& path, const QByteArray& key)
{
    for (const QByteArray& line : hptest::readFile(path).split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return QString();
}

// The value of key as a desktop reads it (GLib's key file reader).
QString readBack(const QString& path, const char* key)
{
    GKeyFile* file = g_key_file_new();
    QString value;
    if (g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr)) {
        gchar* text = g_key_file_get_locale_string(file, "Desktop Entry", key, nullptr, nullptr);
        value = QString::fromUtf8(text);
        g_free(text);
    }
    g_key_file_free(file);
    return value;
}

// What one file was, to tell afterwards whether anything wrote to it.
struct FileState
{
    qint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileState& o) const
    {
        return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
};

QMap<QString, FileState> fileStates(const QString& root)
{
    QMap<QString, FileState> states;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        states.insert(path, FileState{qint64(st.st_ino), qint64(st.st_size),
                                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return states;
}

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// Outside the two shortcut folders, and neither the product's database, which
// keeps the record of the shortcuts written, nor the desktop's metadata
// store, which keeps the trust mark.
bool isWatched(const QString& path)
{
    return !isInside(path, desktop()) && !isInside(path, iconFolder()) && !path.startsWith(homepageDbPath())
           && !isInside(path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  + QStringLiteral("/gvfs-metadata"));
}

} // namespace

class tst_DesktopShortcut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void names_data();
    void names();
    void entryValues_data();
    void entryValues();
    void refusedNames_data();
    void refusedNames();
    void addresses_data();
    void addresses();
    void pictureBodies_data();
    void pictureBodies();
    void pictureFormats_data();
    void pictureFormats();
    void nameTaken_data();
    void nameTaken();
    void laterFinisherWins();
    void desktopCreatedWhenMissing();
    void markedTrustedWhereGvfsRuns();
    void throughPageApi_data();
    void throughPageApi();
    void resultOnlyToTheHomepage();

private:
    // Creates one shortcut and waits until its picture request has ended.
    bool createAndWait(KDesktopShortcut& creator, const QString& name, const QString& link, const QString& picUrl,
                       const QString& desc = kDesc);
    // Creates a request that must be refused at once, then a good one after
    // it; when the good one is done, the refused one would be too.
    void createRefused(const QString& name, const QString& link, const QString& picUrl);
    QString pic(const QByteArray& target) const { return m_server.url(target).toString(); }
    // A file of the user's on the desktop that no row may change.
    void putUserFile(const QString& name, const QByteArray& content);

    KTestServer m_server;
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    QString m_secret;
    QString m_bashrc;
    QMap<QString, FileState> m_before;  // every file outside the shortcut folders
    QMap<QString, QByteArray> m_userFiles; // path on the desktop -> content
};

void tst_DesktopShortcut::initTestCase()
{
    qRegisterMetaType<QNetworkReply*>();
    m_server.setReply("/red.png", KTestServer::Reply::content(kRedPng, "image/png"));
    m_server.setReply("/blue.png", KTestServer::Reply::content(kBluePng, "image/png"));
    const std::shared_ptr<QSemaphore> release = m_release;
    m_server.setHandler("/held.png", [release](const KTestServer::Request&) {
        release->tryAcquire(1, 30000);
        return KTestServer::Reply::content(kRedPng, "image/png");
    });
    QVERIFY(m_server.start());
    QVERIFY(!desktop().isEmpty());
    QVERIFY(desktop().startsWith(hptest::rootDir()));
    QVERIFY(iconFolder().startsWith(hptest::rootDir()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty(),
             "desktop-file-validate is missing (Debian's desktop-file-utils)");

    // The product's own record of what it wrote.
    QVERIFY(openLocalStore());
    m_bashrc = hptest::homeDir() + QStringLiteral("/.bashrc");
    QVERIFY(hptest::writeFile(m_bashrc, "# the user's\n"));

    // A page of the plugin's folder, which gets the page objects, and records the events.
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/shortcut.html"),
                              "<html><body><script>window.results = [];"
                              "window.addEventListener('shortcutresult', function (e) { window.results.push(e.detail); },"
                              " false);</script></body></html>"));
    m_server.setReply("/text.png", KTestServer::Reply::content("not a picture", "image/png"));
    {
        // The web engine's first page writes its media registry: before any row looks.
        QWebView view;
        QSignalSpy loaded(&view, &QWebView::loadFinished);
        view.load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/shortcut.html")));
        QVERIFY(hptest::waitForSignal(loaded));
    }

    m_secret = hptest::homeDir() + QStringLiteral("/secret");
    QVERIFY(hptest::writeFile(m_secret, kRedPng));
    QVERIFY(QFile::setPermissions(m_secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void tst_DesktopShortcut::init()
{
    QDir(desktop()).removeRecursively();
    QVERIFY(QDir().mkpath(desktop()));
    QDir(iconFolder()).removeRecursively();
    m_server.clearRequests();
    m_userFiles.clear();
    // A row's files are the product's only when the row made them.
    for (const KWrittenFiles::Entry& e : KWrittenFiles::instance()->list(KWrittenFiles::Kind::Shortcut, 100000))
        QVERIFY(KWrittenFiles::instance()->forget(e.path));
    m_before.clear();
    const QMap<QString, FileState> all = fileStates(hptest::rootDir());
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (isWatched(it.key()))
            m_before.insert(it.key(), it.value());
}

// After every row: the user's files are as they were, nothing outside the
// two shortcut folders was written, and every desktop entry passes the validator.
void tst_DesktopShortcut::cleanup()
{
    const QMap<QString, FileState> after = fileStates(hptest::rootDir());
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(QStringLiteral("changed: ") + it.key()));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(!isWatched(it.key()) || m_before.contains(it.key()), qPrintable(QStringLiteral("written: ") + it.key()));
    for (auto it = m_userFiles.cbegin(); it != m_userFiles.cend(); ++it)
        QVERIFY2(hptest::readFile(it.key()) == it.value(), qPrintable(QStringLiteral("user file changed: ") + it.key()));

    const QStringList written = QDir(desktop()).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : written) {
        const QString path = desktop() + QLatin1Char('/') + name;
        if (m_userFiles.contains(path))
            continue;
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(QStringLiteral("desktop-file-validate"), {path});
        QVERIFY2(validator.waitForFinished(30000), qPrintable(path));
        const QString output = QString::fromUtf8(validator.readAll());
        QVERIFY2(validator.exitCode() == 0 && output.isEmpty(),
                 qPrintable(QStringLiteral("%1:\n%2").arg(QString::fromUtf8(hptest::readFile(path)), output)));
    }
}

void tst_DesktopShortcut::cleanupTestCase()
{
    m_release->release(10);
    m_server.stop();
}

bool tst_DesktopShortcut::createAndWait(KDesktopShortcut& creator, const QString& name, const QString& link,
                                        const QString& picUrl, const QString& desc)
{
    QSignalSpy done(managerOf(&creator), &QNetworkAccessManager::finished);
    creator.create(name, link, picUrl, desc);
    return hptest::waitForSignal(done, 1, 30000);
}

void tst_DesktopShortcut::createRefused(const QString& name, const QString& link, const QString& picUrl)
{
    KDesktopShortcut creator;
    creator.create(name, link, picUrl, kDesc);
    QVERIFY2(managerOf(&creator)->findChildren<QNetworkReply*>().isEmpty(), "a request was sent");
    QVERIFY2(!QFileInfo::exists(iconFolder()), "the icon folder was created for a refused request");

    QVERIFY(createAndWait(creator, QStringLiteral("good"), kLink, pic("/blue.png")));
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("good.desktop")});
    QCOMPARE(entries(iconFolder()), QStringList{QStringLiteral("good.png")});
}

void tst_DesktopShortcut::putUserFile(const QString& name, const QByteArray& content)
{
    const QString path = desktop() + QLatin1Char('/') + name;
    QVERIFY(hptest::writeFile(path, content));
    m_userFiles.insert(path, content);
}

void tst_DesktopShortcut::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iconFile");
    QTest::addColumn<QString>("desktopFile");

    QTest::newRow("spaces") << "My Site" << "My Site.png" << "My Site.desktop";
    QTest::newRow("png-suffix") << "a.png" << "a.png" << "a.png.desktop";
    QTest::newRow("png-suffix-upper") << "a.PNG" << "a.PNG" << "a.PNG.desktop";
    QTest::newRow("ico-suffix") << "a.ico" << "a.ico.png" << "a.ico.desktop";
    QTest::newRow("other-suffix") << "x.jpg" << "x.jpg.png" << "x.jpg.desktop";
    QTest::newRow("unicode") << QStringLiteral("Stra\u00dfe \u6587") << QStringLiteral("Stra\u00dfe \u6587.png")
                             << QStringLiteral("Stra\u00dfe \u6587.desktop");
    QTest::newRow("key-like") << "[Desktop Entry]=#" << "[Desktop Entry]=#.png" << "[Desktop Entry]=#.desktop";
}

void tst_DesktopShortcut::names()
{
    QFETCH(QString, name);
    QFETCH(QString, iconFile);
    QFETCH(QString, desktopFile);

    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, name, kLink, pic("/red.png")));

    QCOMPARE(entries(iconFolder()), QStringList{iconFile});
    const QString iconPath = iconFolder() + QLatin1Char('/') + iconFile;
    QCOMPARE(QImage(iconPath, "PNG").convertToFormat(QImage::Format_ARGB32), kRed);

    QCOMPARE(entries(desktop()), QStringList{desktopFile});
    const QString path = desktop() + QLatin1Char('/') + desktopFile;
    QCOMPARE(hptest::readFile(path), entryText(name, kLink, iconPath, kDesc));
    QCOMPARE(QFileInfo(path).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                 | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void tst_DesktopShortcut::entryValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("line");     // as written after "key="; empty: no such line
    QTest::addColumn<QString>("readBack"); // as a desktop reads it

    const QString site = QStringLiteral("Site");
    QTest::newRow("comment-escapes") << site << kLink << "one\ntwo\tthree\rfour\\five" << QByteArray("Comment")
                                     << "one\\ntwo\\tthree\\rfour\\\\five" << "one\ntwo\tthree\rfour\\five";
    QTest::newRow("comment-edge-spaces") << site << kLink << "  padded  " << QByteArray("Comment")
                                         << "\\s padded \\s" << "  padded  ";
    QTest::newRow("comment-other-controls") << site << kLink << QStringLiteral("a\u0001b\u001bc\u007fd")
                                            << QByteArray("Comment") << "abcd" << "abcd";
    QTest::newRow("comment-unicode") << site << kLink << QStringLiteral("Vorlagen \u00fcber \u6587")
                                     << QByteArray("Comment") << QStringLiteral("Vorlagen \u00fcber \u6587")
                                     << QStringLiteral("Vorlagen \u00fcber \u6587");
    QTest::newRow("comment-empty") << site << kLink << "" << QByteArray("Comment") << "" << "";
    QTest::newRow("comment-only-controls") << site << kLink << "\u0001" << QByteArray("Comment") << "" << "";
    // A tooltip that only repeats the name is left out, as validators ask.
    QTest::newRow("comment-repeats-name") << site << kLink << "SITE" << QByteArray("Comment") << "" << "";
    QTest::newRow("name-edge-spaces") << " Site " << kLink << kDesc << QByteArray("Name") << "\\sSite\\s"
                                      << " Site ";
    QTest::newRow("name-single-space-inside") << "a b" << kLink << kDesc << QByteArray("Name") << "a b" << "a b";
    QTest::newRow("link-encoded") << site << QStringLiteral("https://example.test/a b?q=\u00fc&r=\\")
                                  << kDesc << QByteArray("URL") << "https://example.test/a%20b?q=%C3%BC&r=%5C"
                                  << "https://example.test/a%20b?q=%C3%BC&r=%5C";
    QTest::newRow("link-idn") << site << QStringLiteral("https://b\u00fccher.example/") << kDesc
                              << QByteArray("URL") << "https://xn--bcher-kva.example/"
                              << "https://xn--bcher-kva.example/";
    QTest::newRow("link-upper-case-scheme") << site << "HTTP://Example.TEST/Path" << kDesc << QByteArray("URL")
                                            << "http://example.test/Path" << "http://example.test/Path";
}

void tst_DesktopShortcut::entryValues()
{
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(QString, desc);
    QFETCH(QByteArray, key);
    QFETCH(QString, line);
    QFETCH(QString, readBack);

    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, name, link, pic("/red.png"), desc));
    const QString path = desktop() + QLatin1Char('/') + name + QStringLiteral(".desktop");
    QVERIFY2(QFileInfo::exists(path), qPrintable(entries(desktop()).join(QLatin1Char(','))));
    QCOMPARE(entryLine(path, key), line);
    QCOMPARE(::readBack(path, key.constData()), readBack);
    QCOMPARE(::readBack(path, "Type"), QStringLiteral("Link"));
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
    QTest::newRow("hidden") << ".autostart";
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("nul") << (QStringLiteral("evil") + QChar(0) + QStringLiteral("x"));
    QTest::newRow("nul-at-end") << (QStringLiteral("evil") + QChar(0));
    QTest::newRow("line-feed") << "evil\nIcon=/etc/passwd";
    QTest::newRow("carriage-return") << "evil\r";
    QTest::newRow("tab") << "evil\tx";
    QTest::newRow("escape") << QStringLiteral("evil\u001b[31m");
    QTest::newRow("unit-separator") << QStringLiteral("evil\u001f");
    QTest::newRow("delete") << QStringLiteral("evil\u007f");
    QTest::newRow("unpaired-surrogate") << (QStringLiteral("evil") + QChar(0xd800));
}

void tst_DesktopShortcut::refusedNames()
{
    QFETCH(QString, name);
    createRefused(name, kLink, pic("/red.png"));
}

void tst_DesktopShortcut::addresses_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("picUrl");
    QTest::addColumn<bool>("made");

    const QString red = pic("/red.png");
    QTest::newRow("http-and-https") << kLink << red << true;
    QTest::newRow("http-link") << "http://example.test/" << red << true;
    QTest::newRow("upper-case-schemes") << "HTTPS://example.test/" << QString(red).replace(0, 4, "HTTP") << true;
    QTest::newRow("javascript-link") << "javascript:alert(document.cookie)" << red << false;
    QTest::newRow("file-link") << "file:///etc/passwd" << red << false;
    QTest::newRow("data-link") << "data:text/html,<script>alert(1)</script>" << red << false;
    QTest::newRow("ftp-link") << "ftp://example.test/x" << red << false;
    QTest::newRow("mailto-link") << "mailto:someone@example.test" << red << false;
    QTest::newRow("smb-link") << "smb://server/share" << red << false;
    QTest::newRow("no-host-link") << "http:/just/a/path" << red << false;
    QTest::newRow("relative-link") << "/start" << red << false;
    QTest::newRow("empty-link") << "" << red << false;
    QTest::newRow("malformed-link") << "http://[::1" << red << false;
    QTest::newRow("file-picture") << kLink << QUrl::fromLocalFile(m_secret).toString() << false;
    QTest::newRow("data-picture") << kLink << QString(QStringLiteral("data:image/png;base64,") + kRedPng.toBase64())
                                  << false;
    QTest::newRow("ftp-picture") << kLink << "ftp://127.0.0.1/red.png" << false;
    QTest::newRow("qrc-picture") << kLink << "qrc:/homepage/logo.png" << false;
    QTest::newRow("no-host-picture") << kLink << "http:red.png" << false;
    QTest::newRow("empty-picture") << kLink << "" << false;
    QTest::newRow("malformed-picture") << kLink << "http://[::1" << false;
}

void tst_DesktopShortcut::addresses()
{
    QFETCH(QString, link);
    QFETCH(QString, picUrl);
    QFETCH(bool, made);

    if (!made) {
        createRefused(QStringLiteral("Site"), link, picUrl);
        return;
    }
    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), link, picUrl));
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Site.desktop")});
    QCOMPARE(entries(iconFolder()), QStringList{QStringLiteral("Site.png")});
}

void tst_DesktopShortcut::pictureBodies_data()
{
    QTest::addColumn<KTestServer::Reply>("reply");
    QTest::addColumn<int>("transferTimeoutMs");
    QTest::addColumn<bool>("made");

    using Reply = KTestServer::Reply;
    using Framing = KTestServer::Framing;
    const int normal = 30000;
    const int shortened = 500;
    auto generated = [](qint64 size, Framing framing) {
        Reply r;
        r.header("Content-Type", "image/png");
        r.size = size;
        r.fill = [](qint64, char* dst, qint64 n) { memset(dst, 'x', size_t(n)); };
        r.framing = framing;
        return r;
    };
    auto picture = [](const QByteArray& body, Framing framing) {
        Reply r = Reply::content(body, "image/png");
        r.framing = framing;
        return r;
    };
    // Decoders stop at the picture's end; what follows only adds size.
    const QByteArray atCap = kRedPng + QByteArray(int(kMiB - kRedPng.size()), '\0');
    const QByteArray overCap = atCap + '\0';

    QTest::newRow("small") << picture(kRedPng, Framing::Length) << normal << true;
    QTest::newRow("at-cap") << picture(atCap, Framing::Length) << normal << true;
    QTest::newRow("at-cap-chunked") << picture(atCap, Framing::Chunked) << normal << true;
    QTest::newRow("over-cap-by-one") << picture(overCap, Framing::Length) << normal << false;
    QTest::newRow("over-cap-by-one-chunked") << picture(overCap, Framing::Chunked) << normal << false;
    QTest::newRow("over-cap-by-one-until-close") << picture(overCap, Framing::UntilClose) << normal << false;
    QTest::newRow("500-mb") << generated(500 * 1000 * 1000, Framing::Length) << normal << false;
    QTest::newRow("500-mb-chunked") << generated(500 * 1000 * 1000, Framing::Chunked) << normal << false;
    QTest::newRow("endless-chunked") << generated(std::numeric_limits<qint64>::max(), Framing::Chunked) << normal
                                     << false;
    QTest::newRow("endless-until-close") << generated(std::numeric_limits<qint64>::max(), Framing::UntilClose)
                                         << normal << false;
    {
        Reply r = picture(kRedPng, Framing::Length);
        r.stallAfter = 0;
        r.stallMs = 120000;
        QTest::newRow("stall-before-body") << r << shortened << false;
        r.stallAfter = kRedPng.size() / 2;
        QTest::newRow("stall-in-body") << r << shortened << false;
    }
    {
        // Longer in all than the deadline, but never silent for long.
        Reply r = picture(kRedPng + QByteArray(2500, '\0'), Framing::Length);
        r.chunkBytes = 100;
        r.delayMs = 100;
        QTest::newRow("slow-but-steady") << r << 1500 << true;
    }
    {
        Reply r = picture(kRedPng, Framing::Length);
        r.resetAfter = kRedPng.size() / 2;
        QTest::newRow("cut-short") << r << normal << false;
    }
    QTest::newRow("truncated-picture") << picture(kRedPng.left(kRedPng.size() / 2), Framing::Length) << normal
                                       << false;
    QTest::newRow("not-a-picture") << Reply::content("<html>hello</html>", "text/html") << normal << false;
    QTest::newRow("empty") << Reply::content(QByteArray(), "image/png") << normal << false;
    QTest::newRow("not-found-with-picture") << Reply::content(kRedPng, "image/png", 404) << normal << false;
    QTest::newRow("server-error-with-picture") << Reply::content(kRedPng, "image/png", 500) << normal << false;
    // Not followed, and its own body is not the picture.
    Reply moved = Reply::content(kRedPng, "image/png", 302);
    moved.header("Location", "/red.png");
    QTest::newRow("redirect-with-picture-body") << moved << normal << false;
    // Small on the wire, gigabytes once decoded.
    QTest::newRow("pixel-bomb") << picture(encoded(QImage(20000, 20000, QImage::Format_Mono), "PNG"),
                                           Framing::Length)
                                << normal << false;
}

void tst_DesktopShortcut::pictureBodies()
{
    QFETCH(KTestServer::Reply, reply);
    QFETCH(int, transferTimeoutMs);
    QFETCH(bool, made);

    const QByteArray target = "/body/" + QByteArray(QTest::currentDataTag());
    m_server.setReply(target, reply);
    KDesktopShortcut creator;
    creator.setTransferTimeout(transferTimeoutMs);
    const bool measured = hptest::resetPeakMemory();
    const qint64 peakBefore = hptest::processStatusKiB("VmHWM:");
    QVERIFY2(createAndWait(creator, QStringLiteral("Site"), kLink, pic(target)), "the picture request never ended");
    if (measured) {
        const qint64 grownKiB = hptest::processStatusKiB("VmHWM:") - peakBefore;
        QVERIFY2(grownKiB < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grownKiB)));
    }
    QCOMPARE(entries(desktop()), made ? QStringList{QStringLiteral("Site.desktop")} : QStringList());
    // Made at the request, before the picture is known.
    QVERIFY(QFileInfo(iconFolder()).isDir());
    QCOMPARE(entries(iconFolder()), made ? QStringList{QStringLiteral("Site.png")} : QStringList());
    m_server.removeRoute(target);
}

void tst_DesktopShortcut::pictureFormats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("iconSize");

    QTest::newRow("png") << kRedPng << QSize(4, 4);
    QTest::newRow("jpeg") << encoded(filled(8, 6, qRgb(255, 0, 0)), "JPEG") << QSize(8, 6);
    // Qt writes no GIF: a one-pixel red one by hand.
    QTest::newRow("gif") << QByteArray::fromHex("474946383961010001008000" "00ff0000000000" "2c00000000010001000002024401003b")
                         << QSize(1, 1);
    QTest::newRow("bmp") << encoded(filled(3, 3, qRgb(255, 0, 0)), "BMP") << QSize(3, 3);
    QTest::newRow("ico") << encoded(filled(32, 32, qRgb(255, 0, 0)), "ico") << QSize(32, 32);
    // Favicons list their smallest picture first; the desktop wants the largest.
    QTest::newRow("ico-sizes") << iconFile({filled(16, 16, qRgb(255, 0, 0)), filled(48, 48, qRgb(0, 0, 255)),
                                            filled(32, 32, qRgb(0, 255, 0))})
                               << QSize(48, 48);
}

void tst_DesktopShortcut::pictureFormats()
{
    QFETCH(QByteArray, body);
    QFETCH(QSize, iconSize);

    m_server.setReply("/picture", KTestServer::Reply::content(body, "application/octet-stream"));
    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), kLink, pic("/picture")));
    const QString icon = iconFolder() + QStringLiteral("/Site.png");
    QVERIFY2(hptest::readFile(icon).startsWith("\x89PNG\r\n\x1a\n"), "the icon is not a PNG file");
    QCOMPARE(QImage(icon, "PNG").size(), iconSize);
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Site.desktop")});
}

void tst_DesktopShortcut::nameTaken_data()
{
    QTest::addColumn<QStringList>("userFiles");  // on the desktop before the row
    QTest::addColumn<QString>("userFolder");     // a folder on the desktop
    QTest::addColumn<QString>("userLinkTarget"); // "Site.desktop" a link to this path
    QTest::addColumn<int>("ownEarlier");         // 0 none, 1 made first, 2 made first and edited by the user
    QTest::addColumn<QString>("expected");       // the file the shortcut gets
    QTest::addColumn<QStringList>("desktopAfter");

    const QString site = QStringLiteral("Site.desktop");
    const QString site2 = QStringLiteral("Site (2).desktop");
    const QString site3 = QStringLiteral("Site (3).desktop");
    const QString site4 = QStringLiteral("Site (4).desktop");
    QTest::newRow("free") << QStringList() << "" << "" << 0 << site << QStringList{site};
    QTest::newRow("user-file") << QStringList{site} << "" << "" << 0 << site2 << QStringList{site2, site};
    QTest::newRow("user-files-to-3") << QStringList{site, site2, site3} << "" << "" << 0 << site4
                                     << QStringList{site2, site3, site4, site};
    QTest::newRow("user-gap") << QStringList{site, site3} << "" << "" << 0 << site2
                              << QStringList{site2, site3, site};
    // Written by the user, not by the product, whatever it holds.
    QTest::newRow("user-file-same-text") << QStringList{QStringLiteral("=")} << "" << "" << 0 << site2
                                         << QStringList{site2, site};
    QTest::newRow("user-folder") << QStringList() << site << "" << 0 << site2 << QStringList{site2, site};
    QTest::newRow("user-link") << QStringList() << "" << m_bashrc << 0 << site2 << QStringList{site2, site};
    QTest::newRow("dangling-link") << QStringList() << ""
                                   << QString(hptest::homeDir() + QStringLiteral("/nowhere")) << 0 << site2
                                   << QStringList{site2, site};
    QTest::newRow("other-format") << QStringList{QStringLiteral("Site.url")} << "" << "" << 0 << site
                                  << QStringList{site, QStringLiteral("Site.url")};
    QTest::newRow("own-earlier") << QStringList() << "" << "" << 1 << site << QStringList{site};
    QTest::newRow("own-earlier-edited") << QStringList() << "" << "" << 2 << site2 << QStringList{site2, site};
    QTest::newRow("own-earlier-second") << QStringList{site} << "" << "" << 1 << site2 << QStringList{site2, site};
}

void tst_DesktopShortcut::nameTaken()
{
    QFETCH(QStringList, userFiles);
    QFETCH(QString, userFolder);
    QFETCH(QString, userLinkTarget);
    QFETCH(int, ownEarlier);
    QFETCH(QString, expected);
    QFETCH(QStringList, desktopAfter);

    const QString name = QStringLiteral("Site");
    const QString firstLink = QStringLiteral("https://first.example.test/");
    const QString secondLink = QStringLiteral("https://second.example.test/");
    for (const QString& file : userFiles) {
        if (file == QLatin1String("=")) {
            // Byte for byte what the product would write there.
            putUserFile(name + QStringLiteral(".desktop"),
                        entryText(name, secondLink, iconFolder() + QStringLiteral("/Site.png"), kDesc));
        } else {
            putUserFile(file, "[Desktop Entry]\nType=Link\nName=Mine\nURL=https://mine.example.test/\n");
        }
    }
    if (!userFolder.isEmpty())
        QVERIFY(QDir().mkpath(desktop() + QLatin1Char('/') + userFolder + QStringLiteral("/inside")));
    if (!userLinkTarget.isEmpty())
        QVERIFY(QFile::link(userLinkTarget, desktop() + QStringLiteral("/Site.desktop")));

    KDesktopShortcut creator;
    if (ownEarlier) {
        QVERIFY(createAndWait(creator, name, firstLink, pic("/blue.png")));
        if (ownEarlier == 2) {
            const QString own = desktop() + QStringLiteral("/Site.desktop");
            QFile file(own);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("Comment=my notes\n") > 0);
            file.close();
            m_userFiles.insert(own, hptest::readFile(own));
        }
    }
    QVERIFY(createAndWait(creator, name, secondLink, pic("/red.png")));

    QCOMPARE(entries(desktop()), desktopAfter);
    const QString path = desktop() + QLatin1Char('/') + expected;
    const QString icon = iconFolder() + QLatin1Char('/') + expected.chopped(int(qstrlen(".desktop")))
                         + QStringLiteral(".png");
    QCOMPARE(hptest::readFile(path), entryText(name, secondLink, icon, kDesc));
    QCOMPARE(QImage(icon).pixel(0, 0), qRgb(255, 0, 0));
    QVERIFY2(!QFileInfo::exists(hptest::homeDir() + QStringLiteral("/nowhere")), "written through a link");
    QCOMPARE(hptest::readFile(m_bashrc), QByteArray("# the user's\n"));
}

void tst_DesktopShortcut::laterFinisherWins()
{
    KDesktopShortcut creator;
    QSignalSpy done(managerOf(&creator), &QNetworkAccessManager::finished);
    const QString firstLink = QStringLiteral("https://first.example.test/");
    const QString secondLink = QStringLiteral("https://second.example.test/");
    creator.create(QStringLiteral("Same"), firstLink, pic("/held.png"), QString());
    creator.create(QStringLiteral("Same"), secondLink, pic("/blue.png"), QString());

    const QString icon = iconFolder() + QStringLiteral("/Same.png");
    const QString path = desktop() + QStringLiteral("/Same.desktop");
    QVERIFY(hptest::waitForSignal(done, 1));
    QCOMPARE(QImage(icon).pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(hptest::readFile(path), entryText(QStringLiteral("Same"), secondLink, icon, QString()));

    m_release->release();
    QVERIFY(hptest::waitForSignal(done, 2));
    QCOMPARE(QImage(icon).pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(hptest::readFile(path), entryText(QStringLiteral("Same"), firstLink, icon, QString()));
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Same.desktop")});
    QCOMPARE(entries(iconFolder()), QStringList{QStringLiteral("Same.png")});
}

void tst_DesktopShortcut::desktopCreatedWhenMissing()
{
    QVERIFY(QDir(desktop()).removeRecursively());
    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), kLink, pic("/red.png")));
    QCOMPARE(entries(desktop()), QStringList{QStringLiteral("Site.desktop")});
}

// Needs GVfs's metadata service (Debian's gvfs) on a session bus of the
// test's own; the child process talks to it before anything else uses GIO.
void tst_DesktopShortcut::markedTrustedWhereGvfsRuns()
{
    if (!hptest::isChild()) {
        if (QStandardPaths::findExecutable(QStringLiteral("gvfsd-metadata"),
                                           {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/gvfs")})
                .isEmpty())
            QSKIP("no GVfs metadata service here");
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--print-address", "--nofork"});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon did not start");
        QVERIFY2(bus.waitForReadyRead(10000), bus.readAllStandardError().constData());
        QProcessEnvironment env;
        env.insert(QStringLiteral("HP_TEST_BUS"), QString::fromUtf8(bus.readLine().trimmed()));
        hptest::runInChild(env);
        bus.terminate();
        bus.waitForFinished();
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("HP_TEST_BUS"));
    KDesktopShortcut creator;
    QVERIFY(createAndWait(creator, QStringLiteral("Site"), kLink, pic("/red.png")));
    QProcess gio;
    gio.start(QStringLiteral("gio"), {"info", "-a", "metadata::trusted", desktop() + QStringLiteral("/Site.desktop")});
    QVERIFY2(gio.waitForFinished(30000), "gio did not answer");
    const QByteArray info = gio.readAllStandardOutput();
    QVERIFY2(info.contains("metadata::trusted: true"), info.constData());
}

void tst_DesktopShortcut::throughPageApi_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picUrl");
    QTest::addColumn<QStringList>("desktopFiles");
    QTest::addColumn<QString>("event"); // the detail of the page's one shortcutresult event, as JSON
    QTest::newRow("made") << "Site" << pic("/red.png") << QStringList{QStringLiteral("Site.desktop")}
                          << R"({"created":true,"file":"Site.desktop","name":"Site","reason":""})";
    QTest::newRow("made-beside-a-user-file") << "Taken" << pic("/red.png") << QStringList{QStringLiteral("Taken (2).desktop"), QStringLiteral("Taken.desktop")}
                                             << R"({"created":true,"file":"Taken (2).desktop","name":"Taken","reason":""})";
    // The page's name comes back to it as it gave it.
    QTest::newRow("made-quotes-and-line-separator")
        << QString::fromUtf8("Ann's \"best\" \u2028site") << pic("/red.png")
        << QStringList{QString::fromUtf8("Ann's \"best\" \u2028site.desktop")}
        << QString::fromUtf8("{\"created\":true,\"file\":\"Ann's \\\"best\\\" \u2028site.desktop\",\"name\":\"Ann's "
                             "\\\"best\\\" \u2028site\",\"reason\":\"\"}");
    QTest::newRow("picture-missing") << "Site" << pic("/missing.png") << QStringList()
                                     << R"({"created":false,"file":"","name":"Site","reason":"picture"})";
    QTest::newRow("picture-not-an-image") << "Site" << pic("/text.png") << QStringList()
                                          << R"({"created":false,"file":"","name":"Site","reason":"picture"})";
    QTest::newRow("name-refused") << "../Site" << pic("/red.png") << QStringList()
                                  << R"({"created":false,"file":"","name":"../Site","reason":"refused"})";
}

// The page is told how its request ended, through the real bridge, once.
void tst_DesktopShortcut::throughPageApi()
{
    QFETCH(QString, name);
    QFETCH(QString, picUrl);
    QFETCH(QStringList, desktopFiles);
    QFETCH(QString, event);
    if (desktopFiles.contains(QStringLiteral("Taken.desktop")))
        putUserFile(QStringLiteral("Taken.desktop"), "[Desktop Entry]\nType=Link\nName=mine\nURL=http://mine.test/\n");

    QWebView view;
    KHomePageJSApi api(&view, KHomepage::instance());
    {
        QSignalSpy loaded(&view, &QWebView::loadFinished);
        view.load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/shortcut.html")));
        QVERIFY(hptest::waitForSignal(loaded));
    }
    const auto events = [&view] {
        return view.page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.results.map(function (d) {"
            " return JSON.stringify({created: d.created, file: d.file, name: d.name, reason: d.reason}); })")).toStringList();
    };
    KDesktopShortcut* creator = KHomepage::instance()->desktopShortcut();
    QNetworkAccessManager* manager = managerOf(creator);
    QSignalSpy done(manager, &QNetworkAccessManager::finished);
    const QList<QNetworkReply*> repliesBefore = manager->findChildren<QNetworkReply*>();
    const QStringList besideDesktop = entries(QFileInfo(desktop()).absolutePath());

    const QString call = QStringLiteral("homepageapi.createShortcut(%1, %2, %3, 'desc') + ':' + window.results.length")
                             .arg(hptest::scriptLiteral(name), hptest::scriptLiteral(kLink), hptest::scriptLiteral(picUrl));
    // Answered at once; the outcome comes later, never inside the call.
    QCOMPARE(view.page()->mainFrame()->evaluateJavaScript(call).toString(), QStringLiteral("true:0"));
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
    QTRY_COMPARE(events().size(), 1);
    QCOMPARE(events(), QStringList{event});
    QCOMPARE(entries(desktop()), desktopFiles);
    QTest::qWait(50);
    QCOMPARE(events().size(), 1);
}

// A page that moved on to another site meanwhile hears nothing of it.
void tst_DesktopShortcut::resultOnlyToTheHomepage()
{
    QWebView view;
    KHomePageJSApi api(&view, KHomepage::instance());
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    view.load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/shortcut.html")));
    QVERIFY(hptest::waitForSignal(loaded));
    QCOMPARE(api.createShortcut(QStringLiteral("Site"), kLink, pic("/held.png"), QStringLiteral("desc")), QVariant(true));
    view.page()->mainFrame()->setHtml(QStringLiteral("<html><body><script>window.results = [];"
                                                     "window.addEventListener('shortcutresult', function (e) {"
                                                     " window.results.push(e.detail); }, false);</script></body></html>"),
                                      m_server.url("/elsewhere/"));
    QSignalSpy done(managerOf(KHomepage::instance()->desktopShortcut()), &QNetworkAccessManager::finished);
    m_release->release();
    QVERIFY(hptest::waitForSignal(done));
    QTRY_COMPARE(entries(desktop()), QStringList{QStringLiteral("Site.desktop")});
    QTest::qWait(50);
    QCOMPARE(view.page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.results.length")).toInt(), 0);
}

HP_TEST_MAIN(tst_DesktopShortcut)
#include "tst_desktopshortcut.moc"
