/*
 * Takes a start through two decisions and checks them against a table: what getNewBlankDocFlag()
 * answers, and whether the homepage tab opens on the start-up event. Each row sets the crash
 * state, files, oem.ini, common settings, language and mode, and runs in a process of its own. The
 * order within a row matters: the settings are written first, the flag is asked before the window
 * exists, and the document, the show and the event follow.
 */
#include "hptest.h"

#include "plugin/khomepage.h"

#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"

extern "C" bool getNewBlankDocFlag();

class tst_StartupDecision : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
};

void tst_StartupDecision::decision_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("oem");        // [HomepagePlugin] lines; empty: no oem.ini
    QTest::addColumn<QString>("blank");      // StartWithBlank: "absent", "0", "1"
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<QString>("homepageOff"); // UserInfo/HomepageOff
    // The expected answers. They are not opposites: in the language-1031 row there is neither a
    // blank document nor a homepage.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("opens");

    // After a crash the files decide: without them the start is blank, with them the homepage
    // opens.
    QTest::newRow("crash-no-files") << true << false << "" << "absent" << 1033 << 0 << "" << true << false;
    QTest::newRow("crash-with-files") << true << true << "" << "absent" << 1033 << 0 << "" << false << true;
    QTest::newRow("defaults-1033") << false << false << "" << "absent" << 1033 << 0 << "" << false << true;
    QTest::newRow("defaults-2052") << false << false << "" << "absent" << 2052 << 0 << "" << false << true;
    QTest::newRow("blank-1") << false << false << "" << "1" << 1033 << 0 << "" << true << false;
    QTest::newRow("blank-0") << false << false << "" << "0" << 2052 << 0 << "" << false << true;
    QTest::newRow("files-open-homepage-behind") << false << true << "" << "absent" << 1033 << 0 << "" << false << true;
    // An enabled oem.ini overrules StartWithBlank: "0" alone would open the homepage, but the
    // missing startup line leads to a blank document. The next row overrules "1" the other way.
    QTest::newRow("oem-enabled-no-startup") << false << false << "enabled=true" << "0" << 1033 << 0 << "" << true << false;
    QTest::newRow("oem-enabled-startup") << false << false << "enabled=true\nstartup=true" << "1" << 1033 << 0 << ""
                                         << false << true;
    QTest::newRow("oem-disabled") << false << false << "enabled=false\nstartup=true" << "0" << 1033 << 0 << ""
                                  << true << false;
    // The value is case-sensitive: "True" ends like enabled=false, while the empty value in the
    // next row does not turn the homepage off.
    QTest::newRow("oem-enabled-capital") << false << false << "enabled=True\nstartup=true" << "0" << 1033 << 0 << ""
                                         << true << false;
    QTest::newRow("oem-empty-enabled") << false << false << "enabled=\nstartup=true" << "absent" << 1033 << 0 << ""
                                       << false << true;
    QTest::newRow("language-1031") << false << false << "" << "absent" << 1031 << 0 << "" << false << false;
    QTest::newRow("language-1041-allowed") << false << false << "" << "absent" << 1041 << 0 << "" << false << true;
    QTest::newRow("language-1041-refused") << false << false << "" << "absent" << 1041 << 0 << "1" << false << false;
    QTest::newRow("app-mode-1") << false << false << "" << "absent" << 1033 << 1 << "" << false << false;
}

void tst_StartupDecision::decision()
{
    QFETCH(bool, crashed);
    QFETCH(bool, files);
    QFETCH(QString, oem);
    QFETCH(QString, blank);
    QFETCH(int, language);
    QFETCH(int, appMode);
    QFETCH(QString, homepageOff);
    QFETCH(bool, flag);
    QFETCH(bool, opens);

    QProcessEnvironment env;
    if (crashed)
        env.insert(QStringLiteral("HP_FAKE_CRASH"), QStringLiteral("1"));
    QString args = QStringLiteral("--lang %1 --app-mode %2").arg(language).arg(appMode);
    if (files)
        args += QStringLiteral(" notes.txt");
    // For the row with files and language 1033 this is "--lang 1033 --app-mode 0 notes.txt".
    env.insert(QStringLiteral("HP_TEST_ARGS"), args);
    HP_RUN_IN_CHILD(env);

    if (!oem.isEmpty())
        QVERIFY(hptest::writeFile(QStringLiteral("cfgs/oem.ini"), "[HomepagePlugin]\n" + oem.toUtf8() + "\n"));
    {
        KxCommonSettings settings;
        // "absent" stores no key, so the row tests the default and not a stored 0.
        if (blank != QLatin1String("absent"))
            settings.setValue(QStringLiteral("vrdhomeoptions/StartWithBlank"), blank);
        if (!homepageOff.isEmpty())
            settings.setValue(QStringLiteral("UserInfo/HomepageOff"), homepageOff);
    }
    // Makes sure the crash setting took effect; otherwise the crash rows would test an ordinary
    // start.
    QCOMPARE(KxApplication::instance()->checkCrash(), crashed);

    QCOMPARE(getNewBlankDocFlag(), flag);

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    // Stands for the document of the start, from a file or blank. It must exist before the event,
    // as it decides whether the homepage comes to the front.
    if (files || flag)
        QVERIFY(window->newBlankDocument());
    window->show();
    QEvent startup{QEvent::Type(KxApplication::StartupEventType)};
    // sendEvent() returns after the event is handled, so the tab can be checked at once and the
    // event can live on the stack.
    QCoreApplication::sendEvent(window, &startup);
    KHomepageMainWindow& tab = KHomepage::instance()->mainWindow();
    QCOMPARE(tab.hasWindow(), opens);
    if (opens) {
        // Behind a document, the homepage waits until it is first shown.
        QCOMPARE(tab.homeRequested(), !(files || flag));
        QCOMPARE(tab.isWindowActive(), !(files || flag));
    }
    delete window;
}

HP_TEST_MAIN(tst_StartupDecision)
#include "tst_startupdecision.moc"
