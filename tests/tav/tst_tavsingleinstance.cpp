// One process per application and display: later starts hand their request
// to the running process, over the session bus or the local socket.

#include "hptest.h"
#include "kshellrun.h"
#include "ksessionbus.h"

#include "tav/kxmainwindow.h"
#include "tav/kxapplication.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QUrl>

#include <csignal>
#include <memory>

namespace {
// The bus tests call the application with this name, path and interface. The service file in
// busActivation spells the same name out by hand, so the two have to change together.
const QString kVrdName = QStringLiteral("com.brenmoor.dedoru6.vrd");
const QString kVrdPath = QStringLiteral("/com/brenmoor/dedoru6/vrd");
const QString kInterface = QStringLiteral("org.freedesktop.Application");

// Folder of the local sockets. The tests look for the word processor's socket here as
// "vrd-offscreen".
QString runtimeFolder()
{
    return hptest::rootDir() + QStringLiteral("/runtime/dedoru6");
}

// An empty address leaves the variable out instead of setting it to an empty string. The socket
// rows of handOver rely on this: their bus object is not started, and the shell is expected to
// report the route "socket".
QProcessEnvironment busEnvironment(const QString& address)
{
    QProcessEnvironment env;
    if (!address.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return env;
}

// Files of the test's documents folder; the shells get absolute paths from the command line.
QString document(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    // The text is the same whatever the name, so "budget.xls" and "letter.doc" differ from
    // "notes.txt" by their suffix alone.
    hptest::writeFile(path, "some text\n");
    return path;
}

} // namespace

// Most tests start real shells as separate processes through KShellRun and judge them by the "key:
// value" lines they report: "route" for how a process can be reached, "handed-over" for how a
// start passed its request on, and "tabs" for the open documents joined with "|". A shell reports
// "tabs" once when it is up and again for each request it serves, so the tests count those lines
// to know when a request has arrived. The File > Open test differs: it drives a window inside the
// test process.
class tst_TavSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handOver_data();
    void handOver();
    void staleSocket_data();
    void staleSocket();
    void sideBySide();
    void busCalls_data();
    void busCalls();
    void busActivation();
    void fileOpenOfAnotherApplication_data();
    void fileOpenOfAnotherApplication();

private:
    bool startBus(KSessionBus& bus);
};

void tst_TavSingleInstance::initTestCase()
{
    // QSKIP in initTestCase skips the whole class, the File > Open test included.
    if (hptest::stagedAppDir().isEmpty() || !QFile::exists(hptest::stagedAppDir() + QStringLiteral("/vrd")))
        QSKIP("no staged shell (HP_APP_STAGE); run through ctest");
}

// Logs the reason and returns false. The skip is left to the caller, because QSKIP leaves just the
// function it stands in.
bool tst_TavSingleInstance::startBus(KSessionBus& bus)
{
    QString reason;
    if (bus.start(&reason))
        return true;
    qWarning().noquote() << "no session bus:" << reason;
    return false;
}

void tst_TavSingleInstance::handOver_data()
{
    QTest::addColumn<bool>("bus");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("platform");   // of the second start; empty: the first's
    QTest::addColumn<QString>("route");      // how the second handed over; empty: it runs on its own
    QTest::addColumn<QString>("firstTabs");  // the first's tabs at the end
    QTest::addColumn<QString>("secondTabs"); // the second's, when it runs

    QTest::newRow("socket-open") << false << "vrd" << QStringList {"notes.txt"} << "" << "socket"
                                 << "Document 1|notes.txt" << "";
    QTest::newRow("socket-two-files") << false << "vrd" << QStringList {"notes.txt", "page.txt"} << "" << "socket"
                                      << "Document 1|notes.txt|page.txt" << "";
    QTest::newRow("socket-come-to-front") << false << "vrd" << QStringList() << "" << "socket" << "Document 1" << "";
    // The running process keeps its language; the files still go to it.
    QTest::newRow("socket-lang") << false << "vrd" << QStringList {"--lang", "2052", "notes.txt"} << "" << "socket"
                                 << "Document 1|notes.txt" << "";
    // The program started is prz, but --app makes it a start of vrd, so the running vrd gets the
    // file.
    QTest::newRow("socket-app-option") << false << "prz" << QStringList {"--app", "vrd", "notes.txt"} << ""
                                       << "socket" << "Document 1|notes.txt" << "";
    // The second start stays up with notes.txt as its one tab, without a "Document 1", and the
    // first keeps its single tab.
    QTest::newRow("app-mode-runs-alone") << false << "vrd" << QStringList {"--app-mode", "1", "notes.txt"} << ""
                                         << "" << "Document 1" << "notes.txt";
    QTest::newRow("other-display-runs-alone") << false << "vrd" << QStringList {"notes.txt"} << "minimal" << ""
                                              << "Document 1" << "notes.txt";
    QTest::newRow("bus-open") << true << "vrd" << QStringList {"notes.txt"} << "" << "bus"
                              << "Document 1|notes.txt" << "";
    QTest::newRow("bus-come-to-front") << true << "vrd" << QStringList() << "" << "bus" << "Document 1" << "";
    // Both starts see the same bus, where a name has one owner at a time. Finding the name taken
    // must therefore not be enough to hand over: the display has to match too.
    QTest::newRow("bus-other-display-runs-alone") << true << "vrd" << QStringList {"notes.txt"} << "minimal" << ""
                                                  << "Document 1" << "notes.txt";
}

// The second start exits 0 at once, and its files open in the first.
void tst_TavSingleInstance::handOver()
{
    QFETCH(bool, bus);
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, platform);
    QFETCH(QString, route);
    QFETCH(QString, firstTabs);
    QFETCH(QString, secondTabs);

    // Declared before the shells, so it is destroyed after them and the bus object outlives both.
    KSessionBus session;
    if (bus && !startBus(session))
        QSKIP("dbus-daemon is not installed or did not start");
    const QString folder = KShellRun::makeShellFolder();
    QVERIFY(!folder.isEmpty());
    document(folder, QStringLiteral("notes.txt"));
    document(folder, QStringLiteral("page.txt"));
    const QProcessEnvironment env = busEnvironment(session.address());

    KShellRun first(folder, QStringLiteral("vrd"), {}, env);
    QVERIFY2(first.waitStarted(), qPrintable(first.errorOutput()));
    // With a bus the first process still serves the socket as well.
    QCOMPARE(first.value(QStringLiteral("route")), bus ? QStringLiteral("bus and socket") : QStringLiteral("socket"));
    // This is the first "tabs" line. The wait for two such lines further down counts from here.
    QCOMPARE(first.value(QStringLiteral("tabs")), QStringLiteral("Document 1"));

    // A copy, so the second start differs from the first in its platform at most.
    QProcessEnvironment secondEnv = env;
    if (!platform.isEmpty())
        secondEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    KShellRun second(folder, program, args, secondEnv);
    // A start that runs on its own does not end by itself. It has to be waited for, checked and
    // then stopped with SIGTERM, while a start that hands over must end without a signal.
    if (route.isEmpty()) {
        QVERIFY2(second.waitStarted(), qPrintable(second.errorOutput()));
        QCOMPARE(second.value(QStringLiteral("tabs")), secondTabs);
        QCOMPARE(second.value(QStringLiteral("handed-over")), QStringLiteral("<none>"));
        second.signal(SIGTERM);
        QVERIFY(second.waitFinished());
        QVERIFY2(second.exitedCleanly(), qPrintable(second.errorOutput()));
        QCOMPARE(first.lastValue(QStringLiteral("tabs")), firstTabs);
    } else {
        QVERIFY2(second.waitFinished(), "the second start did not end");
        QVERIFY2(second.exitedCleanly(), qPrintable(second.errorOutput()));
        QCOMPARE(second.value(QStringLiteral("handed-over")), route);
        // A start that handed over must not have opened a document of its own, so it reports no
        // tabs.
        QCOMPARE(second.value(QStringLiteral("tabs")), QStringLiteral("<none>"));
        // Each request served is reported again, the bare "come to the front" too.
        QVERIFY2(first.waitForOutput("tabs: ", 2), qPrintable(first.errorOutput()));
        // In "socket-open" the first process reports "Document 1", then "Document 1|notes.txt".
        // Read before the second line is there, the last value could still be the old one. For
        // "come to the front" both lines read "Document 1", so the count alone shows that the
        // request arrived.
        QCOMPARE(first.lastValue(QStringLiteral("tabs")), firstTabs);
    }
    first.signal(SIGTERM);
    QVERIFY(first.waitFinished());
    QVERIFY2(first.exitedCleanly(), qPrintable(first.errorOutput()));
    // A process ended by SIGTERM has to remove its socket. The file name matches the first shell's
    // platform, which no row changes.
    QVERIFY2(!QFile::exists(runtimeFolder() + QStringLiteral("/vrd-offscreen")), "the socket outlived its process");
}

void tst_TavSingleInstance::staleSocket_data()
{
    QTest::addColumn<QString>("leftOver"); // "killed": a killed process's socket; "file": a plain file in its place
    QTest::newRow("killed-process") << "killed";
    QTest::newRow("plain-file") << "file";
}

// A socket nobody answers on is never trusted: the next start serves, and
// the one after it hands over to that one.
void tst_TavSingleInstance::staleSocket()
{
    QFETCH(QString, leftOver);
    const QString folder = KShellRun::makeShellFolder();
    QVERIFY(!folder.isEmpty());
    document(folder, QStringLiteral("notes.txt"));
    const QString socket = runtimeFolder() + QStringLiteral("/vrd-offscreen");
    if (leftOver == QLatin1String("killed")) {
        KShellRun killed(folder, QStringLiteral("vrd"), {});
        QVERIFY(killed.waitStarted());
        // SIGKILL cannot be caught, so the process gets no chance to remove its socket. SIGTERM
        // would leave nothing to test.
        killed.signal(SIGKILL);
        QVERIFY(killed.waitFinished());
        QVERIFY2(QFileInfo::exists(socket), "the killed process left no socket: the row proves nothing");
    } else {
        // Clears whatever an earlier row left at this path, so that the write below creates a
        // plain file. The result is not checked, as there may be nothing to remove.
        QFile::remove(socket);
        QVERIFY(hptest::writeFile(socket, "not a socket"));
    }

    KShellRun next(folder, QStringLiteral("vrd"), {});
    QVERIFY2(next.waitStarted(), qPrintable(next.errorOutput()));
    // Reporting the socket route means the new process took the path over instead of giving up on
    // what lay there.
    QCOMPARE(next.value(QStringLiteral("route")), QStringLiteral("socket"));
    KShellRun later(folder, QStringLiteral("vrd"), {QStringLiteral("notes.txt")});
    QVERIFY(later.waitFinished());
    QVERIFY2(later.exitedCleanly(), qPrintable(later.errorOutput()));
    QCOMPARE(later.value(QStringLiteral("handed-over")), QStringLiteral("socket"));
    QVERIFY2(next.waitForOutput("tabs: ", 2), qPrintable(next.errorOutput()));
    // Compares the end alone: the file must have been added behind at least one tab the process
    // already had.
    QVERIFY2(next.lastValue(QStringLiteral("tabs")).endsWith(QLatin1String("|notes.txt")),
             qPrintable(next.lastValue(QStringLiteral("tabs"))));
}

// The three applications run side by side, each taking only its own starts.
void tst_TavSingleInstance::sideBySide()
{
    const QString folder = KShellRun::makeShellFolder();
    QVERIFY(!folder.isEmpty());
    const QStringList apps = {QStringLiteral("vrd"), QStringLiteral("sq"), QStringLiteral("prz")};
    // The processes have to stay alive together through both loops below, so the vector owns them
    // until the test returns.
    std::vector<std::unique_ptr<KShellRun>> runs;
    for (const QString& app : apps) {
        runs.push_back(std::make_unique<KShellRun>(folder, app, QStringList()));
        QVERIFY2(runs.back()->waitStarted(), qPrintable(runs.back()->errorOutput()));
        // The later applications start while the earlier ones are running. Had one handed over
        // instead, it would not report a route of its own.
        QCOMPARE(runs.back()->value(QStringLiteral("route")), QStringLiteral("socket"));
        QCOMPARE(runs.back()->value(QStringLiteral("app")), app);
    }
    for (int i = 0; i < apps.size(); ++i) {
        // Each application gets a file named after it, so a request that went astray can be
        // recognised: sq must end with "Document 1|for-sq.txt".
        const QString file = QStringLiteral("for-%1.txt").arg(apps.at(i));
        document(folder, file);
        KShellRun again(folder, apps.at(i), {file});
        QVERIFY(again.waitFinished());
        QVERIFY2(again.exitedCleanly(), qPrintable(again.errorOutput()));
        QCOMPARE(again.value(QStringLiteral("handed-over")), QStringLiteral("socket"));
        QVERIFY2(runs.at(i)->waitForOutput("tabs: ", 2), qPrintable(runs.at(i)->errorOutput()));
        QCOMPARE(runs.at(i)->lastValue(QStringLiteral("tabs")), QStringLiteral("Document 1|") + file);
    }
    // No application got another's file.
    for (const auto& run : runs) {
        // A short wait for a third line that must not come. Its result is ignored, because the
        // exact count below decides: one line from the start and one for the application's own
        // file.
        run->waitForOutput("tabs: ", 3, 200);
        QCOMPARE(KShellRun::values(run->errorOutput().toUtf8(), QStringLiteral("tabs")).size(), 2);
        run->signal(SIGTERM);
        QVERIFY(run->waitFinished());
        QVERIFY2(run->exitedCleanly(), qPrintable(run->errorOutput()));
    }
}

void tst_TavSingleInstance::busCalls_data()
{
    QTest::addColumn<QString>("method");
    // The C++ types fix the D-Bus signature: a QStringList goes out as "as", a QVariantList as
    // "av" and a QVariantMap as "a{sv}". The "new-document" row thus sends "sava{sv}".
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("error"); // the error's name; empty: the call is taken
    QTest::addColumn<QString>("tabs");  // after a taken call

    // An empty map still counts as an argument and keeps the signature complete.
    const QVariantMap none;
    QTest::newRow("activate") << "Activate" << QVariantList {none} << "" << "Document 1";
    QTest::newRow("activate-startup-id") << "Activate" << QVariantList {QVariantMap {{"desktop-startup-id", "t_TIME7"}}}
                                         << "" << "Document 1";
    // The test folder does not exist yet when the rows are built, so "@notes.txt" is a placeholder
    // that busCalls replaces with the file's URL.
    QTest::newRow("open") << "Open" << QVariantList {QStringList {"@notes.txt"}, none} << ""
                          << "Document 1|notes.txt";
    // An empty list is taken, not refused, and has the same effect on the tabs as Activate.
    QTest::newRow("open-nothing") << "Open" << QVariantList {QStringList(), none} << "" << "Document 1";
    QTest::newRow("open-remote") << "Open" << QVariantList {QStringList {"http://example.test/a.vrd"}, none}
                                 << "org.freedesktop.DBus.Error.InvalidArgs" << "";
    // A bare file name is refused, unlike on the command line: the successful row sends a full
    // file URL.
    QTest::newRow("open-relative") << "Open" << QVariantList {QStringList {"notes.txt"}, none}
                                   << "org.freedesktop.DBus.Error.InvalidArgs" << "";
    QTest::newRow("new-document") << "ActivateAction" << QVariantList {"new-document", QVariantList(), none} << ""
                                  << "Document 1|Document 2";
    QTest::newRow("unknown-action") << "ActivateAction" << QVariantList {"print", QVariantList(), none}
                                    << "org.freedesktop.DBus.Error.NotSupported" << "";
    // The request names a display other than the shell's. It is refused under the application's
    // own error name, which sets it apart from a malformed call.
    QTest::newRow("other-display") << "Activate" << QVariantList {QVariantMap {{"x-dedoru6-display", "x11:7"}}}
                                   << "com.brenmoor.dedoru6.Error.OtherDisplay" << "";
}

// What a desktop launcher sends over the bus.
void tst_TavSingleInstance::busCalls()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, tabs);

    KSessionBus session;
    if (!startBus(session))
        QSKIP("dbus-daemon is not installed or did not start");
    const QString folder = KShellRun::makeShellFolder();
    QVERIFY(!folder.isEmpty());
    const QString notes = document(folder, QStringLiteral("notes.txt"));
    KShellRun shell(folder, QStringLiteral("vrd"), {}, busEnvironment(session.address()));
    QVERIFY2(shell.waitStarted(), qPrintable(shell.errorOutput()));

    // Connects by address, because QDBusConnection::sessionBus() would use the test process's own
    // session instead of the bus started here.
    QDBusConnection connection = QDBusConnection::connectToBus(session.address(), QStringLiteral("launcher"));
    // Qt keeps a named connection until it is disconnected, and connectToBus returns the existing
    // one for a known name. Without this guard the next row could get the connection to this row's
    // bus. It also runs when a check fails and returns early.
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("launcher")); });
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    if (method == QLatin1String("Open") && !arguments.first().toStringList().isEmpty()
        && arguments.first().toStringList().first() == QLatin1String("@notes.txt"))
        arguments[0] = QStringList {QUrl::fromLocalFile(notes).toString(QUrl::FullyEncoded)};
    QDBusMessage call = QDBusMessage::createMethodCall(kVrdName, kVrdPath, kInterface, method);
    call.setArguments(arguments);
    // Waits at most 10 seconds. A timeout comes back as an error message too, which is why the
    // refused rows compare the error's name and not just the type.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 10000);
    if (!error.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        // Gives a wrongly served request time to show up. The result is ignored: with or without a
        // second line, the tabs must still be the initial ones.
        shell.waitForOutput("tabs: ", 2, 300);
        QCOMPARE(shell.lastValue(QStringLiteral("tabs")), QStringLiteral("Document 1"));
        return;
    }
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QVERIFY2(shell.waitForOutput("tabs: ", 2), qPrintable(shell.errorOutput()));
    QCOMPARE(shell.lastValue(QStringLiteral("tabs")), tabs);
}

// The bus starts the application through its service file for a launcher's
// Open; started that way, it opens only what it was asked for.
void tst_TavSingleInstance::busActivation()
{
    const QString folder = KShellRun::makeShellFolder();
    QVERIFY(!folder.isEmpty());
    const QString notes = document(folder, QStringLiteral("notes.txt"));
    const QString services = folder + QStringLiteral("/services");
    // Name has to equal the name called below for the bus to find this entry. Exec quotes the
    // program, so a folder with spaces in its path stays one word.
    QVERIFY(hptest::writeFile(services + QStringLiteral("/com.brenmoor.dedoru6.vrd.service"),
                              "[D-BUS Service]\nName=com.brenmoor.dedoru6.vrd\nExec=\"" + folder.toUtf8()
                                  + "/app/vrd\" --service\n"));
    // The bus gives the programs it starts its own environment.
    const QString report = folder + QStringLiteral("/report");
    // Set before the bus starts, because a process receives its environment at its start and later
    // changes here would not reach it. The report goes to a file, as this shell is started by the
    // bus and there is no KShellRun to read its output from.
    qputenv("TAV_REPORT_CRASH", "1");
    qputenv("TAV_REPORT_FILE", QFile::encodeName(report));
    // Declared before the bus, so it runs after the bus object is destroyed. It also keeps the
    // variables from leaking into the tests that follow.
    const auto unset = qScopeGuard([&report] {
        qunsetenv("TAV_REPORT_CRASH");
        qunsetenv("TAV_REPORT_FILE");
        KShellRun::endReported(report);
    });
    KSessionBus session(services);
    if (!startBus(session))
        QSKIP("dbus-daemon is not installed or did not start");

    QDBusConnection connection = QDBusConnection::connectToBus(session.address(), QStringLiteral("launcher"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("launcher")); });
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(kVrdName, kVrdPath, kInterface, QStringLiteral("Open"));
    call << QStringList {QUrl::fromLocalFile(notes).toString(QUrl::FullyEncoded)} << QVariantMap();
    // Nobody owns the name yet, so this call makes the bus start the program. The timeout is
    // longer than in busCalls because it covers the whole start.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 30000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    // The reply can arrive before the report is written, so the file is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!KShellRun::values(hptest::readFile(report), QStringLiteral("tabs")).isEmpty(), 20000);
    const QByteArray text = hptest::readFile(report);
    // Compares the full list of "tabs" lines: exactly one, and without the "Document 1" that a
    // plain start opens.
    QCOMPARE(KShellRun::values(text, QStringLiteral("tabs")), QStringList {QStringLiteral("notes.txt")});
    QCOMPARE(KShellRun::values(text, QStringLiteral("route")), QStringList {QStringLiteral("bus and socket")});
}

void tst_TavSingleInstance::fileOpenOfAnotherApplication_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("program"); // that gets the file; empty: this window
    QTest::newRow("spreadsheet") << "budget.xls" << "sq";
    // The upper-case suffix checks that the choice of program ignores case.
    QTest::newRow("presentation-template") << "Launch.POT" << "prz";
    QTest::newRow("own-document") << "letter.doc" << "";
    QTest::newRow("other-type") << "notes.txt" << "";
}

// File > Open in the word processor gives a spreadsheet to the spreadsheet
// program, as the homepage does.
void tst_TavSingleInstance::fileOpenOfAnotherApplication()
{
    QFETCH(QString, file);
    QFETCH(QString, program);
    const QStringList programs = {QStringLiteral("sq"), QStringLiteral("prz")};
    for (const QString& p : programs) {
        const QString path = hptest::appDir() + QLatin1Char('/') + p;
        // A record left by an earlier run would satisfy the wait for the file below before
        // anything was started.
        QFile::remove(path + QStringLiteral(".args"));
        // Writes one argument per line to a temporary file and then renames it. The rename makes
        // ".args" appear complete, so the test, which polls for its existence, cannot read half of
        // it.
        QVERIFY(hptest::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n"));
        // Without the execute permission the script could not be started as a program.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString path = document(hptest::rootDir() + QStringLiteral("/docs/") + QLatin1String(QTest::currentDataTag()),
                                  file);
    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    // The unique_ptr owns the window. If closing deleted it as well, it would be destroyed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QAction* open = nullptr;
    for (QAction* action : window->fileMenu()->actions()) {
        // Finds the action by its shortcut, which does not depend on the menu's wording.
        if (action->shortcut() == QKeySequence(QKeySequence::Open))
            open = action;
    }
    QVERIFY(open);
    // Has to be set up before the trigger, which does not return while the modal dialog is open.
    // The path is captured by value because the lambda runs later.
    hptest::answerNextModal([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // If this is not the expected dialog, closing it lets trigger() return, so the test fails
        // at its checks instead of hanging. The field's name is that of Qt's own file dialog, not
        // of a native one.
        if (!name) {
            w->close();
            return;
        }
        // What the user types.
        name->setText(path);
        // accept() is protected in QFileDialog, but as a slot it can be invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QSignalSpy opened(window.get(), &KxMainWindow::documentOpened);
    open->trigger();
    if (program.isEmpty()) {
        // Checked without waiting, so the window must have announced the document by the time
        // trigger() returns.
        QCOMPARE(opened.count(), 1);
    } else {
        const QString args = hptest::appDir() + QLatin1Char('/') + program + QStringLiteral(".args");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 10000);
        // The path and one line break are the whole record, so the program got the file and no
        // other argument.
        QCOMPARE(hptest::readFile(args), path.toUtf8() + '\n');
        QCOMPARE(opened.count(), 0);
        // The window that gave the file away must not have opened a tab for it either.
        QCOMPARE(window->getMdiArea()->tabBarEx()->count(), 0);
    }
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here,
// after the declaration.
HP_TEST_MAIN(tst_TavSingleInstance)
#include "tst_tavsingleinstance.moc"
