#include "shell/kdocumentopener.h"

#include "hptest.h"
#include "kshellrun.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QStringList kPrograms = {QStringLiteral("vrd"), QStringLiteral("sq"), QStringLiteral("prz")};

// A stand-in for a suite application: records its arguments, one a line,
// after their number.
const QByteArray kFakeProgram = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\"\n"
                                "mv \"$0.args.tmp\" \"$0.args\"\n";

QString programPath(const QString& name)
{
    return hptest::appDir() + QLatin1Char('/') + name;
}

// Schemes that the system could be asked to open; the tests catch them all.
const QStringList kSchemes = {"http", "https", "mailto", "smb", "ssh", "file", "javascript", "ftp", "data"};

} // namespace

class tst_KDocumentOpener : public QObject
{
    Q_OBJECT

public slots:
    void onOpenUrl(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openByType_data();
    void openByType();
    void newBlank();
    void startedOnceForMany();
    void openUrlExternally_data();
    void openUrlExternally();

private:
    KxMainWindow* m_window = nullptr;
    QList<QUrl> m_opened;
    QString m_appName;
};

void tst_KDocumentOpener::initTestCase()
{
    m_appName = QCoreApplication::applicationName();
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_KDocumentOpener::cleanupTestCase()
{
    delete m_window;
}

void tst_KDocumentOpener::init()
{
    for (const QString& p : kPrograms) {
        QFile::remove(programPath(p));
        QFile::remove(programPath(p) + QStringLiteral(".args"));
    }
}

void tst_KDocumentOpener::cleanup()
{
    QCoreApplication::setApplicationName(m_appName);
}

void tst_KDocumentOpener::openByType_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("present");
    // The program that opens the file; empty for the current main window.
    QTest::addColumn<QString>("program");
    // What otherApplicationFor leaves in its output, below the application folder.
    QTest::addColumn<QString>("executable");

    const QStringList all = kPrograms;
    const QStringList none;
    QTest::newRow("vrd-XLS-upper-case") << "vrd" << "Book.XLS" << QStringList {"sq"} << "sq" << "sq";
    QTest::newRow("vrd-xls-sq-missing") << "vrd" << "book.xls" << QStringList {"prz"} << "" << "sq";
    QTest::newRow("vrd-xlt") << "vrd" << "b.xlt" << all << "sq" << "sq";
    QTest::newRow("vrd-sqt") << "vrd" << "b.sqt" << all << "sq" << "sq";
    QTest::newRow("vrd-ppt") << "vrd" << "deck.ppt" << all << "prz" << "prz";
    QTest::newRow("vrd-pzt") << "vrd" << "deck.pzt" << all << "prz" << "prz";
    QTest::newRow("vrd-doc-own") << "vrd" << "a.doc" << all << "" << "";
    QTest::newRow("vrd-vrt-own") << "vrd" << "a.vrt" << all << "" << "";
    QTest::newRow("vrd-txt") << "vrd" << "a.txt" << all << "" << "";
    QTest::newRow("vrd-docx") << "vrd" << "a.docx" << all << "" << "";
    QTest::newRow("vrd-no-suffix") << "vrd" << "README" << all << "" << "";
    QTest::newRow("sq-pot") << "sq" << "a.pot" << QStringList {"prz"} << "prz" << "prz";
    QTest::newRow("sq-dot") << "sq" << "a.dot" << all << "vrd" << "vrd";
    QTest::newRow("sq-xlt-own") << "sq" << "a.xlt" << all << "" << "";
    QTest::newRow("prz-vrd") << "prz" << "a.vrd" << all << "vrd" << "vrd";
    QTest::newRow("prz-xls") << "prz" << "a.xls" << all << "sq" << "sq";
    QTest::newRow("prz-ppt-own") << "prz" << "a.ppt" << all << "" << "";
    QTest::newRow("app-name-upper-case") << "SQ" << "a.doc" << all << "vrd" << "vrd";
    QTest::newRow("other-application") << "calc" << "a.xls" << all << "" << "";
    QTest::newRow("path-with-spaces") << "vrd" << "my book 'q'.xls" << all << "sq" << "sq";
    QTest::newRow("nothing-present") << "vrd" << "a.ppt" << none << "" << "prz";
}

void tst_KDocumentOpener::openByType()
{
    QFETCH(QString, application);
    QFETCH(QString, fileName);
    QFETCH(QStringList, present);
    QFETCH(QString, program);
    QFETCH(QString, executable);

    for (const QString& p : present) {
        QVERIFY(hptest::writeFile(programPath(p), kFakeProgram));
        QVERIFY(QFile::setPermissions(programPath(p), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A folder per row: a file already open only comes to the front.
    const QString file = hptest::rootDir() + QStringLiteral("/docs/") + QString::fromUtf8(QTest::currentDataTag())
                         + QLatin1Char('/') + fileName;
    QVERIFY(hptest::writeFile(file, "document"));
    QCoreApplication::setApplicationName(application);

    QString output;
    QCOMPARE(otherApplicationFor(file, output), !program.isEmpty());
    QCOMPARE(output, hptest::appDir() + QLatin1Char('/') + executable);

    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    openDocument(file);
    if (program.isEmpty()) {
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), file);
    } else {
        const QString args = programPath(program) + QStringLiteral(".args");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 10000);
        QCOMPARE(hptest::readFile(args), "1\n" + file.toUtf8() + '\n');
        QCOMPARE(opened.count(), 0);
    }
    for (const QString& p : kPrograms) {
        if (p != program)
            QVERIFY2(!QFile::exists(programPath(p) + QStringLiteral(".args")),
                     qPrintable(QStringLiteral("still there: ") + programPath(p) + QStringLiteral(".args")));
    }
}

void tst_KDocumentOpener::newBlank()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    const int before = bar->count();
    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    newBlankDocument();
    QCOMPARE(bar->count(), before + 1);
    QCOMPARE(opened.count(), 0);
}

// A page asking twenty times for a new spreadsheet (an empty template each
// time) starts one spreadsheet program; the later requests wait for it and
// go to it, and each makes a document.
void tst_KDocumentOpener::startedOnceForMany()
{
    if (hptest::stagedAppDir().isEmpty())
        QSKIP("no staged shell (HP_APP_STAGE); run through ctest");
    QVERIFY(KShellRun::stageShell(hptest::appDir()));
    const QString report = hptest::rootDir() + QStringLiteral("/sq-report");
    qputenv("TAV_REPORT_CRASH", "1");
    qputenv("TAV_REPORT_FILE", QFile::encodeName(report));
    const auto tidy = qScopeGuard([&report] {
        qunsetenv("TAV_REPORT_CRASH");
        qunsetenv("TAV_REPORT_FILE");
        KShellRun::endReported(report);
    });
    const QString blank = hptest::rootDir() + QStringLiteral("/blank/blank.sqt");
    QVERIFY(hptest::writeFile(blank, QByteArray()));
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();

    for (int i = 0; i < 20; ++i)
        openDocument(blank);
    const auto documents = [&report] {
        const QStringList reported = KShellRun::values(hptest::readFile(report), QStringLiteral("tabs"));
        return reported.isEmpty() ? 0 : reported.last().split(QLatin1Char('|')).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(documents(), 20, 30000);
    const QByteArray text = hptest::readFile(report);
    QCOMPARE(KShellRun::values(text, QStringLiteral("app")), QStringList {QStringLiteral("sq")});
    QCOMPARE(KShellRun::values(text, QStringLiteral("pid")).size(), 1);
    QCOMPARE(m_window->getMdiArea()->tabBarEx()->count(), tabs);
}

void tst_KDocumentOpener::openUrlExternally_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("systemTakes"); // a handler answers for the address's scheme
    QTest::addColumn<bool>("handedOn");
    QTest::addColumn<QString>("logged"); // the address in the warning; empty: none

    QTest::newRow("http") << "http://example.test/a?b=1#c" << true << true << "";
    QTest::newRow("https") << "https://example.test/" << true << true << "";
    QTest::newRow("https-upper-case") << "HTTPS://Example.TEST/x" << true << true << "";
    QTest::newRow("mailto") << "mailto:ann@example.test?subject=Hi" << true << true << "";
    QTest::newRow("http-system-declines") << "http://example.test/" << false << false << "";
    QTest::newRow("smb") << "smb://server/share/x.desktop" << true << false << "smb://server/share/x.desktop";
    QTest::newRow("ssh") << "ssh://ann@host.test/" << true << false << "ssh://ann@host.test/";
    QTest::newRow("file") << "file:///etc/passwd" << true << false << "file:///etc/passwd";
    QTest::newRow("javascript") << "javascript:alert(1)" << true << false << "javascript:alert(1)";
    QTest::newRow("ftp") << "ftp://example.test/f" << true << false << "ftp://example.test/f";
    QTest::newRow("data") << "data:text/html,x" << true << false << "data:text/html,x";
    QTest::newRow("http-without-host") << "http:///etc/passwd" << true << false << "http:///etc/passwd";
    QTest::newRow("https-without-host") << "https:x" << true << false << "https:x";
    QTest::newRow("mailto-without-address") << "mailto:" << true << false << "mailto:";
    QTest::newRow("no-scheme") << "example.test/page" << true << false << "example.test/page";
    QTest::newRow("empty") << "" << true << false << "";
    // A password in the address stays out of the log.
    QTest::newRow("password-not-logged") << "ftp://ann:secret@example.test/" << true << false
                                         << "ftp://ann@example.test/";
}

void tst_KDocumentOpener::openUrlExternally()
{
    QFETCH(QString, address);
    QFETCH(bool, systemTakes);
    QFETCH(bool, handedOn);
    QFETCH(QString, logged);

    m_opened.clear();
    for (const QString& scheme : kSchemes) {
        if (systemTakes)
            QDesktopServices::setUrlHandler(scheme, this, "onOpenUrl");
        else
            QDesktopServices::unsetUrlHandler(scheme);
    }
    const auto restore = qScopeGuard([] {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    const bool refused = !handedOn && systemTakes;
    if (refused)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^refused to hand the address to the system: \"%1\"$")
                                                    .arg(QRegularExpression::escape(logged))));

    const QUrl url(address);
    QCOMPARE(::isExternalAddress(url), !refused);
    QCOMPARE(::openUrlExternally(url), handedOn);
    QCOMPARE(m_opened, handedOn ? QList<QUrl> {url} : QList<QUrl>());
}

HP_TEST_MAIN(tst_KDocumentOpener)
#include "tst_kdocumentopener.moc"
