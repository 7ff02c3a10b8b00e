// The installed tree: what `cmake --install` puts under a prefix for the
// desktop (menu entries, icons, document types, metainfo, commands) and
// whether the desktop's own tools accept it.

#include "hptest.h"
#include "ktestserver.h"

#include "tav/kxsuiteapplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTranslator>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {
// Relative to the prefix, with no leading slash: it is appended after "/" to form m_appDir and
// after "../" to form the expected link text in commands().
const QString kAppDir = QStringLiteral(HP_INSTALL_APPDIR);
// Stem of the installed file names: each desktop entry is kId plus "." plus the command name, and
// the metainfo file is kId plus ".metainfo.xml".
const QString kId = QStringLiteral("com.brenmoor.dedoru6");

// Result of one finished or failed child process. A code of -1 covers a program that did not
// start, ran too long or crashed; in the first two cases the output is empty as well.
struct Run
{
    int code = -1;
    QString output; // standard output and error together
};

// Runs a program to its end and blocks meanwhile, up to 10 s for the start and 120 s for the run.
// Arguments go over as a list without a shell, so the space in the prefix needs no quoting.
Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment())
{
    QProcess p;
    // An empty environment means "no override": the child inherits this process's variables,
    // including the XDG_DATA_DIRS that initTestCase() sets.
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    // On a timeout the child is killed and then waited for, so that the QProcess is not destroyed
    // while its program still runs.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    // After a crash exitCode() means nothing, so a crash is turned into -1 and cannot pass a check
    // for 0.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The keys of a group of a desktop entry or a unit file, by default the
// entry's main group; localized keys keep their [locale].
QMap<QString, QString> readDesktopEntry(const QString& path, const QString& group = QStringLiteral("[Desktop Entry]"))
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == group;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inMain && eq > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// Splits a semicolon list. The usual closing semicolon adds no empty item: "a;b;" gives a and b,
// and an empty value gives an empty list.
QStringList listValue(const QString& value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Returns the link's text exactly as stored, which commands() needs to tell a relative link from
// an absolute one. A path that is no link, or cannot be read, gives a null string.
QString readLink(const QString& path)
{
    char buffer[4096];
    // readlink() writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

// Whether an entry listing `handled` is offered for a file of type t: the
// desktop offers an application for a type and for every type below it.
bool handles(const QStringList& handled, const QMimeType& t)
{
    if (handled.contains(t.name()))
        return true;
    // allAncestors() goes up through every level, not just the direct parents. An entry that lists
    // application/x-dedoru6-text thus also handles application/x-dedoru6-text-template, whose
    // parent it is.
    for (const QString& ancestor : t.allAncestors()) {
        if (handled.contains(ancestor))
            return true;
    }
    return false;
}
} // namespace

class tst_InstalledTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopEntry_data();
    void desktopEntry();
    void fileTypes_data();
    void fileTypes();
    void ownTypes_data();
    void ownTypes();
    void commands_data();
    void commands();
    void libraries_data();
    void libraries();
    void catalogues_data();
    void catalogues();
    void includedTemplates();
    void metainfo();
    void demoUnits();
    void demoServerOnSocket();
    void packageDocuments_data();
    void packageDocuments();
    void licence();

private:
    QString entryPath(const QString& app) const
    {
        // For "vrd" this gives share/applications/<kId>.vrd.desktop under the prefix.
        return m_prefix + QStringLiteral("/share/applications/") + kId + QLatin1Char('.') + app + QStringLiteral(".desktop");
    }
    // Root of the installed tree, without a closing slash; set once in initTestCase().
    QString m_prefix;
    // The application folder inside the prefix. It is not canonical, so libraries() resolves it
    // before comparing paths.
    QString m_appDir;
};

void tst_InstalledTree::initTestCase()
{
    for (const char* tool : {"desktop-file-validate", "appstreamcli", "update-mime-database", "systemd-analyze",
                             "systemd-socket-activate"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/setup").arg(QLatin1String(tool))));
    }
    // A prefix with a space in it: paths in links and scripts must not care.
    m_prefix = hptest::rootDir() + QStringLiteral("/installed tree");
    m_appDir = m_prefix + QLatin1Char('/') + kAppDir;
    const Run install = run(QStringLiteral(HP_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(HP_BUILD_DIR), QStringLiteral("--prefix"), m_prefix});
    QVERIFY2(install.code == 0, qPrintable(QStringLiteral("cmake --install failed:\n") + install.output));

    // The desktop looks for types in $XDG_DATA_DIRS/mime; the system's types
    // stay visible, so that the entries' existing types can be looked up.
    const QString dataDirs = m_prefix + QStringLiteral("/share:/usr/share");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
    const Run mime = run(QStringLiteral("update-mime-database"), {m_prefix + QStringLiteral("/share/mime")}, env);
    QVERIFY2(mime.code == 0 && mime.output.trimmed().isEmpty(),
             qPrintable(QStringLiteral("update-mime-database did not accept the types:\n") + mime.output));
    QVERIFY2(QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-dedoru6-text")).isValid(),
             "the installed types are not in the type database");
}

void tst_InstalledTree::desktopEntry_data()
{
    // The app value does double duty: it is the last part of the entry's file name and also the
    // command that the entry must start.
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("category");
    QTest::newRow("word-processor") << QStringLiteral("vrd") << QStringLiteral("WordProcessor");
    QTest::newRow("spreadsheet") << QStringLiteral("sq") << QStringLiteral("Spreadsheet");
    QTest::newRow("presentation") << QStringLiteral("prz") << QStringLiteral("Presentation");
}

void tst_InstalledTree::desktopEntry()
{
    QFETCH(QString, app);
    QFETCH(QString, category);
    const QString path = entryPath(app);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is not installed")));

    const Run check = run(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY2(check.code == 0 && !check.output.contains(QLatin1String("error:"))
                 && !check.output.contains(QLatin1String("warning:")),
             qPrintable(QStringLiteral("desktop-file-validate:\n") + check.output));

    const QMap<QString, QString> entry = readDesktopEntry(path);
    // The program's name chooses the application, so the command must be the
    // application's own link.
    const QStringList exec = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(exec, QStringList({app, QStringLiteral("%F")}));
    QCOMPARE(entry.value(QStringLiteral("TryExec")), app);
    // The launcher asks the running process over the session bus, which
    // starts the application through its service file when none runs.
    QCOMPARE(entry.value(QStringLiteral("DBusActivatable")), QStringLiteral("true"));
    const QString service = m_prefix + QStringLiteral("/share/dbus-1/services/") + kId + QLatin1Char('.') + app
                            + QStringLiteral(".service");
    QCOMPARE(QString::fromUtf8(hptest::readFile(service)),
             QStringLiteral("[D-BUS Service]\nName=%1.%2\nExec=\"%3/%2\" --service\n").arg(kId, app, m_appDir));
    QVERIFY2(QFileInfo(m_appDir + QLatin1Char('/') + app).isExecutable(), "the service names no executable");
    QVERIFY2(QFileInfo(m_prefix + QStringLiteral("/bin/") + app).isExecutable(), "the command is not installed");
    QVERIFY2(listValue(entry.value(QStringLiteral("Categories"))).contains(category),
             qPrintable(entry.value(QStringLiteral("Categories"))));
    for (const char* key : {"Name[zh_CN]", "Name[ja]", "Comment", "Comment[zh_CN]", "Comment[ja]"})
        QVERIFY2(!entry.value(QLatin1String(key)).isEmpty(), key);

    const QString icon = entry.value(QStringLiteral("Icon"));
    QVERIFY2(!icon.isEmpty() && !icon.contains(QLatin1Char('/')), "the icon is to be a theme icon name");
    const QString hicolor = m_prefix + QStringLiteral("/share/icons/hicolor/");
    QVERIFY2(QFileInfo(hicolor + QStringLiteral("scalable/apps/") + icon + QStringLiteral(".svg")).isFile(),
             "no scalable icon");
    for (int size : {48, 256}) {
        const QString png = hicolor + QStringLiteral("%1x%1/apps/").arg(size) + icon + QStringLiteral(".png");
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png + QStringLiteral(" is not a readable image")));
        QCOMPARE(image.size(), QSize(size, size));
    }

    // A misspelt type in MimeType is silently ignored by the desktop.
    const QStringList types = listValue(entry.value(QStringLiteral("MimeType")));
    const KxSuiteApplication* suite = KxSuiteApplications::byName(app);
    QVERIFY(suite);
    QCOMPARE(types, suite->mimeTypes);
    QMimeDatabase db;
    for (const QString& type : types)
        QVERIFY2(db.mimeTypeForName(type).isValid(), qPrintable(type + QStringLiteral(" is not a known type")));
}

void tst_InstalledTree::fileTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("app"); // the one application offered, or none
    for (const KxSuiteApplication& suite : KxSuiteApplications::all()) {
        for (const QString& ext : suite.family().split(QLatin1Char('|')))
            QTest::newRow(qPrintable(ext)) << QStringLiteral("file.") + ext << suite.name;
    }
    QTest::newRow("capital-vrt") << QStringLiteral("REPORT.VRT") << QStringLiteral("vrd");
    QTest::newRow("capital-sqt") << QStringLiteral("Budget.SQT") << QStringLiteral("sq");
    QTest::newRow("txt") << QStringLiteral("notes.txt") << QString();
    QTest::newRow("html") << QStringLiteral("page.html") << QString();
}

// A double-click offers the application whose family the extension is in,
// and no other application of the suite.
void tst_InstalledTree::fileTypes()
{
    QFETCH(QString, file);
    QFETCH(QString, app);
    QMimeDatabase db;
    // Works from the name alone, so the file need not exist. Several types can come back when more
    // than one pattern fits, and all of them are tried below.
    const QList<QMimeType> candidates = db.mimeTypesForFileName(file);
    QVERIFY2(!candidates.isEmpty() || app.isEmpty(), "no type for the extension");
    for (const QString& other : {QStringLiteral("vrd"), QStringLiteral("sq"), QStringLiteral("prz")}) {
        // Read from the installed entry rather than from a list in the test, so a type dropped
        // from or added to an entry shows up here.
        const QStringList handled = listValue(readDesktopEntry(entryPath(other)).value(QStringLiteral("MimeType")));
        QStringList offered;
        for (const QMimeType& t : candidates) {
            if (handles(handled, t))
                offered << t.name();
        }
        // For budget files with app "sq", the offered list must hold something for sq and be empty
        // for vrd and prz. An offer from the wrong application fails the row even if the right one
        // is offered too.
        if (other == app)
            QVERIFY2(!offered.isEmpty(), qPrintable(QStringLiteral("%1 is not offered for %2").arg(other, file)));
        else
            QVERIFY2(offered.isEmpty(),
                     qPrintable(QStringLiteral("%1 is offered for %2 (%3)").arg(other, file, offered.join(QLatin1Char(',')))));
    }
}

void tst_InstalledTree::ownTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("parent");
    // Starts with a doctype so that its content is recognisable as HTML, which is what the
    // extension has to override.
    const QByteArray html = "<!DOCTYPE html>\n<html><head><title>Letter</title></head><body><p>[Date]</p></body></html>\n";
    const QByteArray text = "ATTENDANCE SHEET      Class: [class]\n No. | Name\n";
    // Not text: a text editor is no program for a document of the suite.
    const QString kBinary = QStringLiteral("application/octet-stream");
    QTest::newRow("vrd") << QStringLiteral("letter.vrd") << text << QStringLiteral("application/x-dedoru6-text") << kBinary;
    // A template type has its family's document type as parent. Through this parent an entry that
    // lists only the document type is offered for templates as well.
    QTest::newRow("vrt-html") << QStringLiteral("annual report.vrt") << html
                              << QStringLiteral("application/x-dedoru6-text-template")
                              << QStringLiteral("application/x-dedoru6-text");
    QTest::newRow("sq") << QStringLiteral("budget.sq") << text << QStringLiteral("application/x-dedoru6-spreadsheet") << kBinary;
    QTest::newRow("sqt-text") << QStringLiteral("attendance.sqt") << text
                              << QStringLiteral("application/x-dedoru6-spreadsheet-template")
                              << QStringLiteral("application/x-dedoru6-spreadsheet");
    // With no bytes to examine, only the extension can decide the type.
    QTest::newRow("pzd-empty") << QStringLiteral("talk.pzd") << QByteArray()
                               << QStringLiteral("application/x-dedoru6-presentation") << kBinary;
    QTest::newRow("pzt-html") << QStringLiteral("launch.pzt") << html
                              << QStringLiteral("application/x-dedoru6-presentation-template")
                              << QStringLiteral("application/x-dedoru6-presentation");
}

// Templates from the store are HTML or text inside; the extension has to win
// over the content, or a double-click opens them in a browser or an editor.
void tst_InstalledTree::ownTypes()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(QString, parent);
    const QString path = hptest::rootDir() + QStringLiteral("/documents/") + file;
    QVERIFY(hptest::writeFile(path, content));
    QMimeDatabase db;
    // The default mode weighs both name and content, and that is why the file is really written
    // instead of only being named.
    const QMimeType t = db.mimeTypeForFile(path);
    QCOMPARE(t.name(), type);
    // The whole list is compared, so a second parent, for example a text type beside the expected
    // one, fails.
    QCOMPARE(t.parentMimeTypes(), QStringList(parent));
    // QMimeType gives the type's name when it has no description, so a check for an empty string
    // alone would miss that case.
    QVERIFY2(!t.comment().isEmpty() && t.comment() != type, "the type has no description");
    // Without an icon of its own an application type falls back to "application-x-generic"; the
    // prefix shows that the definition names an office icon.
    QVERIFY2(t.genericIconName().startsWith(QLatin1String("x-office-")), qPrintable(t.genericIconName()));
}

void tst_InstalledTree::commands_data()
{
    // The second column is the name in the application folder whose final target the command must
    // share: sq and prz lead to the same program file as vrd.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("executable");
    QTest::newRow("vrd") << QStringLiteral("vrd") << QStringLiteral("vrd");
    QTest::newRow("sq") << QStringLiteral("sq") << QStringLiteral("vrd");
    QTest::newRow("prz") << QStringLiteral("prz") << QStringLiteral("vrd");
    QTest::newRow("skivdesk") << QStringLiteral("skivdesk") << QStringLiteral("skivdesk");
}

// The commands are relative links into the application folder, which keeps
// its own link of each name: the suite starts its other applications from there.
void tst_InstalledTree::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, executable);
    const QString link = m_prefix + QStringLiteral("/bin/") + command;
    QVERIFY2(QFileInfo(link).isSymLink(), "the command is not a link");
    // Compares the stored text, not the target. An absolute link would reach the same file now but
    // break once the tree is moved.
    QCOMPARE(readLink(link), QStringLiteral("../") + kAppDir + QLatin1Char('/') + command);
    // exists() follows links, so a dangling link in the application folder fails. It also guards
    // the next comparison, since canonicalFilePath() is empty for a missing file.
    QVERIFY2(QFileInfo::exists(m_appDir + QLatin1Char('/') + command), "no such name in the application folder");
    QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(m_appDir + QLatin1Char('/') + executable).canonicalFilePath());
}

void tst_InstalledTree::libraries_data()
{
    // Paths are relative to the prefix. The second column names the libraries that must come from
    // the application folder; rows with an empty list still get the general checks.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("privateLibraries");
    QTest::newRow("command-vrd") << QStringLiteral("bin/vrd") << QStringList({QStringLiteral("libtav.so")});
    QTest::newRow("command-prz") << QStringLiteral("bin/prz") << QStringList({QStringLiteral("libtav.so")});
    QTest::newRow("command-skivdesk") << QStringLiteral("bin/skivdesk") << QStringList({QStringLiteral("libdriftcase.so")});
    QTest::newRow("libtav") << kAppDir + QStringLiteral("/libtav.so") << QStringList();
    QTest::newRow("libdriftcase") << kAppDir + QStringLiteral("/libdriftcase.so") << QStringList();
    QTest::newRow("plugin") << kAppDir + QStringLiteral("/addins/homepage/libhomepage.so")
                            << QStringList({QStringLiteral("libtav.so")});
}

// Every library resolves, and the suite's own from the installed folder:
// one that resolved into the build folder would work here and nowhere else.
void tst_InstalledTree::libraries()
{
    QFETCH(QString, file);
    QFETCH(QStringList, privateLibraries);
    const QString path = m_prefix + QLatin1Char('/') + file;
    // ldd takes $ORIGIN from the path it is given; a started program takes it
    // from the link's target, so commands are started, with the loader only
    // listing what it loads.
    Run ldd;
    if (file.startsWith(QLatin1String("bin/"))) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this variable set the dynamic loader prints the libraries and exits before the
        // program's own code runs, so no window opens. The other variables are kept.
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        ldd = run(path, {}, env);
    } else {
        ldd = run(QStringLiteral("ldd"), {path});
    }
    QVERIFY2(ldd.code == 0, qPrintable(ldd.output));
    // A missing library appears as text in the listing, and the exit code can still be 0.
    QVERIFY2(!ldd.output.contains(QLatin1String("not found")), qPrintable(ldd.output));
    QMap<QString, QString> resolved; // library name => canonical path
    for (const QString& line : ldd.output.split(QLatin1Char('\n'))) {
        // In "libtav.so => /p/libtav.so (0x7f00)" the arrow is at 9 and the address at 25, so the
        // path starts at 13 and is 25 - 9 - 4 = 12 characters long. The last " (" is taken so that
        // a path containing one stays whole. Lines without an arrow are skipped.
        const int arrow = line.indexOf(QLatin1String(" => "));
        const int address = line.lastIndexOf(QLatin1String(" ("));
        if (arrow > 0 && address > arrow)
            resolved.insert(line.left(arrow).trimmed(), QFileInfo(line.mid(arrow + 4, address - arrow - 4)).canonicalFilePath());
    }
    // Made canonical like the resolved paths; otherwise a link somewhere above the prefix would
    // make equal files look different.
    const QString appDir = QFileInfo(m_appDir).canonicalFilePath() + QLatin1Char('/');
    // A library that is not in the listing gives an empty string and so fails the comparison as
    // well.
    for (const QString& library : privateLibraries)
        QCOMPARE(resolved.value(library), appDir + library);
    // The closing slash limits the match to this folder: a neighbour whose name merely begins the
    // same way is not taken for it.
    const QString buildDir = QFileInfo(QStringLiteral(HP_BUILD_DIR)).canonicalFilePath() + QLatin1Char('/');
    for (const QString& path : resolved)
        QVERIFY2(!path.startsWith(buildDir), qPrintable(path + QStringLiteral(" is in the build folder")));
}

void tst_InstalledTree::catalogues_data()
{
    QTest::addColumn<QString>("file");
    // The plugin's catalogues lie beside its library, not with those of the shell and the cloud
    // client.
    const QString plugin = kAppDir + QStringLiteral("/addins/homepage/");
    QTest::newRow("tav-zh-cn") << kAppDir + QStringLiteral("/tav_zh_CN.qm");
    QTest::newRow("tav-ja") << kAppDir + QStringLiteral("/tav_ja.qm");
    QTest::newRow("driftcase-zh-cn") << kAppDir + QStringLiteral("/driftcase_zh_CN.qm");
    QTest::newRow("driftcase-ja") << kAppDir + QStringLiteral("/driftcase_ja.qm");
    QTest::newRow("homepage-zh-cn") << plugin + QStringLiteral("homepage_zh_CN.qm");
    QTest::newRow("homepage-ja") << plugin + QStringLiteral("homepage_ja.qm");
    QTest::newRow("homepage-en") << plugin + QStringLiteral("homepage_en.qm");
}

// Each catalogue lies where its binary looks for it: the shell and the cloud
// client in their own folder, the plugin in its.
void tst_InstalledTree::catalogues()
{
    QFETCH(QString, file);
    const QString path = m_prefix + QLatin1Char('/') + file;
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is not installed")));
    QTranslator translator;
    // load() alone is not enough: a catalogue can be well formed and still contain no translation,
    // which isEmpty() reveals.
    QVERIFY2(translator.load(path) && !translator.isEmpty(), qPrintable(path + QStringLiteral(" holds no translations")));
}

// The suite's own templates are installed beside the plugin, each file the
// list names with it, so that the gallery works without the network.
void tst_InstalledTree::includedTemplates()
{
    const QString folder = m_prefix + QLatin1Char('/') + kAppDir + QStringLiteral("/addins/homepage/templates/");
    const QJsonDocument list = QJsonDocument::fromJson(hptest::readFile(folder + QStringLiteral("included.json")));
    const QJsonArray templates = list.object().value(QStringLiteral("templates")).toArray();
    QVERIFY2(templates.size() >= 9, qPrintable(folder + QStringLiteral("included.json lists too few")));
    for (const QJsonValue& v : templates) {
        for (const char* key : {"file", "preview"}) {
            const QString path = folder + v.toObject().value(QLatin1String(key)).toString();
            QVERIFY2(QFileInfo(path).isFile() && QFileInfo(path).size() > 0, qPrintable(path + QStringLiteral(" is not installed")));
        }
    }
}

void tst_InstalledTree::metainfo()
{
    const QString path = m_prefix + QStringLiteral("/share/metainfo/") + kId + QStringLiteral(".metainfo.xml");
    // --no-net keeps the validator from checking web addresses, so the result does not depend on a
    // connection.
    const Run check = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(check.code == 0, qPrintable(QStringLiteral("appstreamcli validate:\n") + check.output));

    // The validator reads the file alone; what it names must be installed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList launchables;
    QMimeDatabase db;
    QString newestRelease;
    // Reads the file in one pass. readElementText() moves on to the element's end tag, so the loop
    // carries on behind it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Takes the first version found, so the release list must have the newest entry at the
        // top.
        if (xml.name() == QLatin1String("release") && newestRelease.isEmpty()) {
            newestRelease = xml.attributes().value(QLatin1String("version")).toString();
        } else if (xml.name() == QLatin1String("launchable")) {
            const QString id = xml.readElementText();
            launchables << id;
            QVERIFY2(QFileInfo(m_prefix + QStringLiteral("/share/applications/") + id).isFile(), qPrintable(id));
        } else if (xml.name() == QLatin1String("binary")) {
            const QString name = xml.readElementText();
            QVERIFY2(QFileInfo(m_prefix + QStringLiteral("/bin/") + name).isExecutable(), qPrintable(name));
        } else if (xml.name() == QLatin1String("mediatype")) {
            const QString type = xml.readElementText();
            QVERIFY2(db.mimeTypeForName(type).isValid(), qPrintable(type));
        }
    }
    // atEnd() is also true after a parse error, so only this check tells a complete file from one
    // that broke off halfway.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // One for each desktop entry of the suite. The checks in the loop say nothing about an entry
    // that is not listed.
    QCOMPARE(launchables.size(), 3);
    // The package's version is the project's; the release notes must name it.
    QCOMPARE(newestRelease, QStringLiteral(HP_VERSION));
}

// The demo package's units: accepted by the service manager's own check,
// enabled for every user, and listening where the suite's homepage is.
void tst_InstalledTree::demoUnits()
{
    const QString units = m_prefix + QStringLiteral("/lib/systemd/user/");
    const QString socket = units + QStringLiteral("dedoru6-demo.socket");
    const QString service = units + QStringLiteral("dedoru6-demo.service");
    const Run verify = run(QStringLiteral("systemd-analyze"),
                           {QStringLiteral("--user"), QStringLiteral("verify"), QStringLiteral("--man=no"), socket, service});
    QVERIFY2(verify.code == 0 && verify.output.trimmed().isEmpty(),
             qPrintable(QStringLiteral("systemd-analyze verify:\n") + verify.output));

    const QString wanted = units + QStringLiteral("sockets.target.wants/dedoru6-demo.socket");
    QVERIFY2(QFileInfo(wanted).isSymLink(), "the socket is not enabled for the users' sessions");
    QCOMPARE(QFileInfo(wanted).canonicalFilePath(), QFileInfo(socket).canonicalFilePath());

    const QString listen = readDesktopEntry(socket, QStringLiteral("[Socket]")).value(QStringLiteral("ListenStream"));
    QSettings config(m_appDir + QStringLiteral("/addins/homepage/config.ini"), QSettings::IniFormat);
    int addresses = 0;
    for (const QString& key : config.allKeys()) {
        const QUrl url(config.value(key).toString());
        if (url.scheme() != QLatin1String("http"))
            continue;
        ++addresses;
        QCOMPARE(QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)), listen);
    }
    QVERIFY2(addresses > 0, "config.ini names no homepage");
}

// The server started as its socket unit starts it: on a listening socket it
// is given, here on a free port, through the service manager's own tool.
void tst_InstalledTree::demoServerOnSocket()
{
    QString exec = readDesktopEntry(m_prefix + QStringLiteral("/lib/systemd/user/dedoru6-demo.service"),
                                    QStringLiteral("[Service]"))
                       .value(QStringLiteral("ExecStart"));
    if (exec.size() > 1 && exec.startsWith(QLatin1Char('"')) && exec.endsWith(QLatin1Char('"')))
        exec = exec.mid(1, exec.size() - 2);
    QVERIFY2(QFileInfo(exec).isExecutable() && exec.startsWith(m_prefix + QLatin1Char('/')),
             qPrintable(exec + QStringLiteral(" is not the installed server")));

    const quint16 port = KTestServer::closedPort();
    QVERIFY(port != 0);
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("systemd-socket-activate"), {QStringLiteral("--listen=127.0.0.1:%1").arg(port), exec});
    QVERIFY2(server.waitForStarted(10000), qPrintable(server.errorString()));
    auto stop = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    });
    // The tool starts the server at the first connection, as the unit does.
    QByteArray log;
    while (!log.contains("Listening on") && server.waitForReadyRead(10000))
        log += server.readAll();
    QVERIFY2(log.contains("Listening on"), log.constData());

    QNetworkAccessManager nam;
    const QSettings config(m_appDir + QStringLiteral("/addins/homepage/config.ini"), QSettings::IniFormat);
    QUrl home(config.value(QStringLiteral("1033/vrd")).toString());
    home.setPort(port);
    QNetworkReply* reply = nam.get(QNetworkRequest(home));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(hptest::waitForSignal(finished, 1, 30000));
    reply->deleteLater();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY2(reply->readAll().contains("<body class=\"app-vrd online"), "not the word processor's online homepage");

    stop.dismiss();
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    log += server.readAll();
    QVERIFY2(server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0, log.constData());
    QVERIFY2(log.contains(QByteArray("homepage at http://127.0.0.1:") + QByteArray::number(port) + '/'), log.constData());
}

void tst_InstalledTree::packageDocuments_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("suite") << QStringLiteral("dedoru6");
    QTest::newRow("demo") << QStringLiteral("dedoru6-demo");
}

// What every Debian package carries in its documentation folder.
void tst_InstalledTree::packageDocuments()
{
    QFETCH(QString, package);
    const QString docs = m_prefix + QStringLiteral("/share/doc/") + package + QLatin1Char('/');
    QVERIFY2(QFileInfo(docs + QStringLiteral("copyright")).size() > 0, "no copyright file");
    const Run gz = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), docs + QStringLiteral("changelog.gz")});
    QVERIFY2(gz.code == 0, qPrintable(gz.output));
    const QString first = gz.output.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(first.startsWith(QStringLiteral("dedoru6 (%1) ").arg(QStringLiteral(HP_VERSION))),
             qPrintable(QStringLiteral("the changelog does not begin with this version: ") + first));
}

// One licence, named alike in the machine-readable copyright file and in the
// metainfo; the copyright file points at the text the system keeps.
void tst_InstalledTree::licence()
{
    QFile copyright(m_prefix + QStringLiteral("/share/doc/dedoru6/copyright"));
    QVERIFY(copyright.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList paragraphs = QString::fromUtf8(copyright.readAll()).split(QStringLiteral("\n\n"));
    QVERIFY2(paragraphs.first().startsWith(
                 QLatin1String("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")),
             "not in the machine-readable format");
    QString licence;
    QString licenceText;
    for (const QString& paragraph : paragraphs) {
        const QStringList lines = paragraph.split(QLatin1Char('\n'));
        if (lines.first() == QLatin1String("Files: *")) {
            for (const QString& line : lines) {
                if (line.startsWith(QLatin1String("License: ")))
                    licence = line.mid(9);
            }
        } else if (lines.first().startsWith(QLatin1String("License: "))) {
            licenceText = paragraph;
        }
    }
    QVERIFY2(!licence.isEmpty(), "no licence for the files");
    QCOMPARE(licenceText.section(QLatin1Char('\n'), 0, 0), QStringLiteral("License: ") + licence);
    const QString common = QStringLiteral("/usr/share/common-licenses/") + licence;
    QVERIFY2(licenceText.contains(QLatin1Char('"') + common + QLatin1Char('"')), qPrintable(licenceText));
    QVERIFY2(QFileInfo(common).isFile(), qPrintable(common + QStringLiteral(" is not a licence Debian keeps")));

    QFile metainfo(m_prefix + QStringLiteral("/share/metainfo/") + kId + QStringLiteral(".metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QString projectLicence;
    while (!xml.atEnd() && projectLicence.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("project_license"))
            projectLicence = xml.readElementText();
    }
    QCOMPARE(projectLicence, licence);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the definition it refers to.
HP_TEST_MAIN(tst_InstalledTree)
#include "tst_installedtree.moc"
