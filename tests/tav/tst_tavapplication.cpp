#include "hptest.h"

#include "tav/iexceptexecguard.h"
#include "tav/iuserinformation.h"
#include "tav/kapplibraries.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxcommandline.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxstartup.h"
#include "tav/tav.h"
#include "tav/tavcmditem.h"

#include <QAbstractButton>
#include <QDir>
#include <QHostInfo>
#include <QImage>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>

#include <unistd.h>

namespace {
// Runs before the application exists, in every process (the children too).
void prepareAppFolder()
{
    if (qEnvironmentVariable("TST_DRIFTCASE") == QLatin1String("1"))
        hptest::writeFile(QStringLiteral("libdriftcase.so"), "registered, never loaded");
    // A lock left by a run of another application, in the lock file format.
    const QString other = qEnvironmentVariable("TST_STALE_FOR");
    if (!other.isEmpty())
        hptest::writeFile(tav::runLockPath(other),
                          "999999\n" + other.toUtf8() + '\n' + QHostInfo::localHostName().toUtf8() + '\n');
    // What a power loss leaves of the lock, which is never flushed.
    if (qEnvironmentVariable("TST_EMPTY_LOCK") == QLatin1String("1"))
        hptest::writeFile(tav::runLockPath(QStringLiteral("vrd")), QByteArray());
}
const bool g_hookSet = (hptest::setPreAppHook(prepareAppFolder), true);

// Starts from an empty set, so the result holds just the pairs given here and nothing from the
// current process.
QProcessEnvironment env(std::initializer_list<std::pair<const char*, QString>> values)
{
    QProcessEnvironment e;
    for (const auto& v : values)
        e.insert(QString::fromLatin1(v.first), v.second);
    return e;
}

// Expected paths are cleaned by text alone, without touching the disk: in /a/b, "../up.txt"
// becomes /a/up.txt. The files therefore need not exist.
QString cwdPath(const QString& relative)
{
    return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + relative);
}
} // namespace

class tst_TavApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void commandLine_data();
    void commandLine();
    void startupWiring_data();
    void startupWiring();
    void lcidForLocale_data();
    void lcidForLocale();
    void uiLanguage_data();
    void uiLanguage();
    void commonSettingsLocation();
    void style_data();
    void style();
    void oemSettings_data();
    void oemSettings();
    void userDataFolder();
    void userInformation_data();
    void userInformation();
    void guardLabels_data();
    void guardLabels();
    void commandTable_data();
    void commandTable();
    void previewClosingCommand_data();
    void previewClosingCommand();
    void crashFlag_data();
    void crashFlag();
    void libraryRegistry_data();
    void libraryRegistry();
    void shellResources();
    void messageBox_data();
    void messageBox();
    void mainWindowLookup();
};

void tst_TavApplication::init()
{
    // Both stores are files that outlive a row. Without this, a uiLanguageId or an oem.ini written
    // by one row would decide the result of the next.
    KxCommonSettings().clear();
    QFile::remove(hptest::appDir() + QStringLiteral("/cfgs/oem.ini"));
}

void tst_TavApplication::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("app");
    // A 0 for language or mode stands for "not given", and "errors" counts the complaints. A
    // faulty argument adds to that count while the rest of the line is still parsed.
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("errors");
    // Without --app the name is the last path component of the first argument, so a link called
    // prz starts that application. The option wins over it, as "app-option" shows with /x/vrd and
    // sq.
    QTest::newRow("name-from-argv0") << QStringList{"/opt/suite/sq"} << "sq" << 0 << 0 << QStringList() << 0;
    QTest::newRow("link-name") << QStringList{"./prz"} << "prz" << 0 << 0 << QStringList() << 0;
    QTest::newRow("app-option") << QStringList{"/x/vrd", "--app", "sq"} << "sq" << 0 << 0 << QStringList() << 0;
    QTest::newRow("app-equals") << QStringList{"vrd", "--app=prz"} << "prz" << 0 << 0 << QStringList() << 0;
    QTest::newRow("lang-and-file") << QStringList{"vrd", "--lang", "2052", "notes.txt"} << "vrd" << 2052 << 0
                                   << QStringList{cwdPath("notes.txt")} << 0;
    QTest::newRow("mode") << QStringList{"vrd", "--app-mode", "3"} << "vrd" << 0 << 3 << QStringList() << 0;
    QTest::newRow("files-absolute") << QStringList{"vrd", "/tmp/a b.txt", "../up.txt"} << "vrd" << 0 << 0
                                    << QStringList{"/tmp/a b.txt", cwdPath("../up.txt")} << 0;
    // After a bare double dash, everything is a file, even text that looks like an option.
    QTest::newRow("double-dash") << QStringList{"vrd", "--", "--lang"} << "vrd" << 0 << 0
                                 << QStringList{cwdPath("--lang")} << 0;
    // A refused value is still used up by its option: "english" does not turn up among the files,
    // and the language stays 0.
    QTest::newRow("bad-lang") << QStringList{"vrd", "--lang", "english"} << "vrd" << 0 << 0 << QStringList() << 1;
    QTest::newRow("lang-out-of-range") << QStringList{"vrd", "--lang=70000"} << "vrd" << 0 << 0 << QStringList() << 1;
    QTest::newRow("lang-without-value") << QStringList{"vrd", "--lang"} << "vrd" << 0 << 0 << QStringList() << 1;
    // "-1" is taken as the value of --app-mode, not as another option, which is why there is one
    // error and not two.
    QTest::newRow("negative-mode") << QStringList{"vrd", "--app-mode", "-1"} << "vrd" << 0 << 0 << QStringList() << 1;
    // An unknown option is assumed to take no value, so x.txt after it remains a file to open.
    QTest::newRow("unknown-option") << QStringList{"vrd", "--fullscreen", "x.txt"} << "vrd" << 0 << 0
                                    << QStringList{cwdPath("x.txt")} << 1;
    // A name with a slash is refused, and the name from the first argument stays in force.
    QTest::newRow("app-with-slash") << QStringList{"vrd", "--app", "../evil"} << "vrd" << 0 << 0 << QStringList() << 1;
    QTest::newRow("option-after-file") << QStringList{"vrd", "a.txt", "--lang", "1041"} << "vrd" << 1041 << 0
                                       << QStringList{cwdPath("a.txt")} << 0;
    QTest::newRow("single-dash") << QStringList{"vrd", "-lang", "1041", "-app=sq"} << "sq" << 1041 << 0 << QStringList() << 0;
    QTest::newRow("last-value-counts") << QStringList{"vrd", "--lang", "1041", "--lang", "2052"} << "vrd" << 2052 << 0
                                       << QStringList() << 0;
    // A bad value leaves an earlier good one alone: the mode stays 2 and one error is counted.
    QTest::newRow("bad-value-keeps-good") << QStringList{"vrd", "--app-mode", "2", "--app-mode", "x"} << "vrd" << 0 << 2
                                          << QStringList() << 1;
    // An empty argument is dropped without an error. Resolved like the others, it would have
    // become the current folder.
    QTest::newRow("empty-argument") << QStringList{"vrd", "", "b.txt"} << "vrd" << 0 << 0 << QStringList{cwdPath("b.txt")} << 0;
    // These two are accepted silently, and are neither errors nor files.
    QTest::newRow("help-is-no-file") << QStringList{"vrd", "--help", "--version"} << "vrd" << 0 << 0 << QStringList() << 0;
}

void tst_TavApplication::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, app);
    QFETCH(int, lang);
    QFETCH(int, mode);
    QFETCH(QStringList, files);
    QFETCH(int, errors);
    const KxCommandLine cl = KxCommandLine::parse(args);
    QCOMPARE(cl.appName, app);
    QCOMPARE(cl.lang, lang);
    QCOMPARE(cl.appMode, mode);
    QCOMPARE(cl.files, files);
    QCOMPARE(cl.errors.size(), errors);
}

void tst_TavApplication::startupWiring_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("app");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("plain") << "" << "vrd" << 0 << QStringList();
    QTest::newRow("other-app") << "" << "sq" << 0 << QStringList();
    QTest::newRow("mode-and-files") << "--app-mode 2 notes.txt /tmp/b.doc" << "prz" << 2
                                    << QStringList{cwdPath("notes.txt"), "/tmp/b.doc"};
}

// Checks that the parsed values arrive in the running application. A process has one application
// object, built from its start arguments, so each row needs a process of its own.
void tst_TavApplication::startupWiring()
{
    QFETCH(QString, args);
    QFETCH(QString, app);
    QFETCH(int, mode);
    QFETCH(QStringList, files);
    HP_RUN_IN_CHILD(env({{"HP_TEST_ARGS", args}, {"HP_TEST_APP", app}}));
    QCOMPARE(QCoreApplication::applicationName(), app);
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("brenmoor"));
    QVERIFY(KxApplication::instance()->startupInfo());
    QCOMPARE(KxApplication::instance()->startupInfo()->getAppMode(), mode);
    QCOMPARE(KxApplication::instance()->startupInfo()->getFileList(), files);
}

void tst_TavApplication::lcidForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("lcid");
    // Either separator works, and an encoding or modifier suffix is ignored. English and German
    // map to one number whatever the region: en-GB gives 1033 and de_AT@euro gives 1031. For
    // Chinese the rest matters, since CN gives 2052 but TW and Hant-HK give 1028.
    QTest::newRow("en_US") << "en_US" << 1033;
    QTest::newRow("en-GB") << "en-GB" << 1033;
    QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << 2052;
    QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << 2052;
    QTest::newRow("zh_TW") << "zh_TW" << 1028;
    QTest::newRow("zh-Hant-HK") << "zh-Hant-HK" << 1028;
    QTest::newRow("ja_JP") << "ja_JP" << 1041;
    QTest::newRow("de_AT@euro") << "de_AT@euro" << 1031;
    QTest::newRow("fr") << "fr" << 1036;
    // 0 means that the locale names no known language; choosing a fallback is left to the caller,
    // as the uiLanguage rows show with 1033.
    QTest::newRow("unknown") << "sv_SE" << 0;
    QTest::newRow("c") << "C" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_TavApplication::lcidForLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, lcid);
    QCOMPARE(KxApplication::lcidForLocale(locale), lcid);
}

void tst_TavApplication::uiLanguage_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("lcid");
    // The order is argument, stored setting, locale, then 1033. The lower sources hold other
    // languages here, so a wrong order would show: 1041 is expected, while the setting says 2052
    // and the locale would give 1031.
    QTest::newRow("argument-first") << "--lang 1041" << "2052" << "de_DE.UTF-8" << 1041;
    QTest::newRow("setting-next") << "" << "2052" << "de_DE.UTF-8" << 2052;
    // A setting that is not a number is treated as absent, and the search goes on to the locale.
    QTest::newRow("bad-setting-skipped") << "" << "chinese" << "ja_JP.UTF-8" << 1041;
    QTest::newRow("locale-de") << "" << "" << "de_DE.UTF-8" << 1031;
    QTest::newRow("locale-zh") << "" << "" << "zh_CN.UTF-8" << 2052;
    QTest::newRow("locale-unknown") << "" << "" << "sv_SE.UTF-8" << 1033;
    QTest::newRow("locale-c") << "" << "" << "C" << 1033;
}

void tst_TavApplication::uiLanguage()
{
    QFETCH(QString, args);
    QFETCH(QString, setting);
    QFETCH(QString, locale);
    QFETCH(int, lcid);
    // LC_ALL outranks the other locale variables, and LANGUAGE is emptied so that a preference
    // list cannot interfere with the locale under test.
    HP_RUN_IN_CHILD(env({{"HP_TEST_ARGS", args}, {"LC_ALL", locale}, {"LANGUAGE", QString()}}));
    // The setting is stored after the application has started, so uiLanguageId() must still take
    // notice of it at this point.
    if (!setting.isEmpty())
        KxCommonSettings().setValue(QStringLiteral("uiLanguageId"), setting);
    QCOMPARE(KxApplication::instance()->uiLanguageId(), lcid);
}

void tst_TavApplication::style_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("base");
    QTest::newRow("style-option") << "-style windows" << "windows";
    QTest::newRow("style-equals") << "-style=fusion" << "fusion";
}

void tst_TavApplication::style()
{
    QFETCH(QString, args);
    QFETCH(QString, base);
    HP_RUN_IN_CHILD(env({{"HP_TEST_ARGS", args}}));
    // The shell wraps the chosen style in its own proxy. The -style argument must therefore show
    // up as the proxy's base style and must not replace the proxy.
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY2(proxy, "the application's style is not the shell's");
    QCOMPARE(proxy->baseStyle()->objectName(), base);
    // Every sub-window's system menu shares one set of icons.
    const QIcon close = QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton);
    QVERIFY(!close.isNull());
    // Equal cache keys mean that both calls returned the same shared icon; one built afresh for
    // each call would have a new key. The check below guards against the opposite mistake, one
    // icon for different buttons.
    QCOMPARE(QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton).cacheKey(), close.cacheKey());
    QVERIFY2(QApplication::style()->standardIcon(QStyle::SP_TitleBarMinButton).cacheKey() != close.cacheKey(),
             "two pixmaps share an icon");
}

void tst_TavApplication::commonSettingsLocation()
{
    KxCommonSettings settings;
    QCOMPARE(settings.format(), QSettings::IniFormat);
    // The path follows XDG_CONFIG_HOME, so the test's settings land wherever that variable points.
    QCOMPARE(settings.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/brenmoor/common.ini"));
}

void tst_TavApplication::oemSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    // The call is a small notation decoded in the test: "oem:section/key", "detail:number" or
    // "version". Numeric answers are compared as text.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expected");
    const QByteArray plugin = "[HomepagePlugin]\nenabled=1\n";
    QTest::newRow("value") << plugin << "oem:HomepagePlugin/enabled" << "1";
    QTest::newRow("absent-key") << plugin << "oem:HomepagePlugin/startup" << "";
    QTest::newRow("absent-section") << plugin << "oem:Other/enabled" << "";
    // A null array means that no file is written at all.
    QTest::newRow("absent-file") << QByteArray() << "oem:HomepagePlugin/enabled" << "";
    // QSettings reads an unquoted comma in an INI value as a list separator, so this row makes
    // sure that the caller still gets the whole text "a,b".
    QTest::newRow("comma-value") << QByteArray("[S]\nlist=a,b\n") << "oem:S/list" << "a,b";
    QTest::newRow("collect-detail") << QByteArray("[CollectDetail]\n3=channel-x\n") << "detail:3" << "channel-x";
    QTest::newRow("collect-detail-absent") << QByteArray("[CollectDetail]\n3=channel-x\n") << "detail:4" << "";
    QTest::newRow("version-type") << QByteArray("[Product]\nVersionType=2\n") << "version" << "2";
    // -1 stands for "no usable type", whether the entry is absent or, as in the next row, not a
    // number.
    QTest::newRow("version-type-absent") << QByteArray() << "version" << "-1";
    QTest::newRow("version-type-garbage") << QByteArray("[Product]\nVersionType=pro\n") << "version" << "-1";
}

void tst_TavApplication::oemSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, call);
    QFETCH(QString, expected);
    if (!ini.isNull())
        QVERIFY(hptest::writeFile(QStringLiteral("cfgs/oem.ini"), ini));
    QString got;
    if (call.startsWith(QLatin1String("oem:"))) {
        // "oem:S/list" is cut to "S/list"; the part before the first slash, "S", is the section
        // and the remainder, "list", the key.
        const QString what = call.mid(4);
        got = tav::Get_NormalOEMValue(what.section(QLatin1Char('/'), 0, 0), what.section(QLatin1Char('/'), 1));
    } else if (call.startsWith(QLatin1String("detail:"))) {
        got = tav::GetCollectDetail(call.mid(7).toInt());
    } else {
        got = QString::number(tav::GetVersionType());
    }
    QCOMPARE(got, expected);
}

void tst_TavApplication::userDataFolder()
{
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/brenmoor/dedoru6");
    // The folder is removed first, so finding it afterwards proves that the call creates it and
    // does not merely name it.
    QDir(expected).removeRecursively();
    QCOMPARE(tav::GetUserDirInfo(1), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // Of the values tried here, 1 is the one that names a folder; its neighbours on both sides
    // give an empty string.
    QCOMPARE(tav::GetUserDirInfo(0), QString());
    QCOMPARE(tav::GetUserDirInfo(2), QString());
}

void tst_TavApplication::userInformation_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("answer");
    // An absent setting reads as 0. Indexes 0 to 2 are accepted, and 3 is refused even though a
    // setting is stored, with the output left at 0.
    QTest::newRow("absent") << "" << 0 << true << 0;
    QTest::newRow("off") << "1" << 1 << true << 1;
    QTest::newRow("on") << "0" << 2 << true << 0;
    QTest::newRow("not-an-application") << "1" << 3 << false << 0;
}

void tst_TavApplication::userInformation()
{
    QFETCH(QString, setting);
    QFETCH(int, index);
    QFETCH(bool, ok);
    QFETCH(int, answer);
    if (!setting.isEmpty())
        KxCommonSettings().setValue(QStringLiteral("UserInfo/HomepageOff"), setting);
    IUserInformation* info = tav::GetUserInformation();
    QVERIFY(info);
    quint16 got = 0;
    QCOMPARE(info->homepageState(index, &got), ok);
    QCOMPARE(int(got), answer);
    // The index is valid here, so the refusal is due to the null output pointer alone.
    QVERIFY(!info->homepageState(0, nullptr));
    // The caller holds the reference it was given and hands it back when done.
    info->Release();
}

void tst_TavApplication::guardLabels_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("labels");
    // Steps are short scripts: "enter 11 A" pushes the label 11:A and "leave" takes the newest one
    // off. The outermost label is printed first, as in "11:A > 12:B".
    QTest::newRow("idle") << QStringList() << "";
    QTest::newRow("one") << QStringList{"enter 11 KxTavHomepageCommand"} << "11:KxTavHomepageCommand";
    QTest::newRow("nested") << QStringList{"enter 11 A", "enter 12 B"} << "11:A > 12:B";
    QTest::newRow("back-out") << QStringList{"enter 11 A", "enter 12 B", "leave"} << "11:A";
    // Surplus leaves, before the first enter or after the last, must do nothing; a counter going
    // below zero would spoil the labels of later operations.
    QTest::newRow("leave-more-than-entered") << QStringList{"leave", "enter 27 10", "leave", "leave"} << "";
}

void tst_TavApplication::guardLabels()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, labels);
    IExceptExecGuard* guard = tav::GetExceptExecGuard();
    QVERIFY(guard);
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("enter"))
            guard->enter(words.at(1), words.at(2));
        else
            guard->leave();
    }
    QCOMPARE(tav::currentGuardLabels(), labels);
    // Rows such as "nested" finish with labels still entered. They are taken off here so that the
    // next row starts from an empty guard.
    while (!tav::currentGuardLabels().isEmpty())
        guard->leave();
    guard->Release();
}

void tst_TavApplication::commandTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // "probed" is bit 4 of the entry's flags. The three commands that close a preview carry it;
    // FileOpen is in the table without it.
    QTest::addColumn<bool>("probed");
    QTest::newRow("ExitPreview") << "ExitPreview" << true << true;
    QTest::newRow("ClosePreview") << "ClosePreview" << true << true;
    QTest::newRow("PrevClose") << "PrevClose" << true << true;
    QTest::newRow("FileOpen") << "FileOpen" << true << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("other-case") << "closepreview" << false << false;
    QTest::newRow("unknown") << "NoSuchCommand" << false << false;
}

void tst_TavApplication::commandTable()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(bool, probed);
    const tagTavCmdItem* item = tav::findTavCmd(name);
    QCOMPARE(item != nullptr, found);
    // The rows for unknown names end here, since the checks below read the entry.
    if (!item)
        return;
    QCOMPARE(QLatin1String(item->name), name);
    QCOMPARE(bool(item->flags & 4), probed);
    // The action target finds entries by identifier: no two may share one.
    QCOMPARE(tav::findTavCmdById(item->identifier), item);
}

void tst_TavApplication::previewClosingCommand_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("command");
    QTest::newRow("vrd") << "vrd" << "ClosePreview";
    QTest::newRow("sq") << "sq" << "ExitPreview";
    QTest::newRow("prz") << "prz" << "PrevClose";
    // Application names are matched by exact case, so "Vrd" has no command and gives an empty
    // string.
    QTest::newRow("other") << "Vrd" << "";
}

void tst_TavApplication::previewClosingCommand()
{
    QFETCH(QString, app);
    QFETCH(QString, command);
    QCOMPARE(tav::previewClosingCommand(app), command);
}

void tst_TavApplication::crashFlag_data()
{
    QTest::addColumn<QString>("fakeCrash");
    QTest::addColumn<QString>("staleFor");
    QTest::addColumn<QString>("emptyLock");
    QTest::addColumn<bool>("crashed");
    QTest::newRow("clean") << "" << "" << "" << false;
    QTest::newRow("stale-lock") << "1" << "" << "" << true;
    QTest::newRow("stale-empty-lock") << "" << "" << "1" << true;
    QTest::newRow("stale-lock-of-another-app") << "" << "sq" << "" << false;
}

void tst_TavApplication::crashFlag()
{
    QFETCH(QString, fakeCrash);
    QFETCH(QString, staleFor);
    QFETCH(QString, emptyLock);
    QFETCH(bool, crashed);
    HP_RUN_IN_CHILD(env({{"HP_FAKE_CRASH", fakeCrash}, {"TST_STALE_FOR", staleFor}, {"TST_EMPTY_LOCK", emptyLock}}));
    QCOMPARE(KxApplication::instance()->checkCrash(), crashed);
    // This run holds the lock now, recorded with its own process.
    const QByteArray lock = hptest::readFile(tav::runLockPath(QStringLiteral("vrd")));
    QVERIFY2(lock.startsWith(QByteArray::number(qint64(getpid())) + '\n'), lock.constData());
}

void tst_TavApplication::libraryRegistry_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("absent") << false;
    QTest::newRow("present") << true;
}

void tst_TavApplication::libraryRegistry()
{
    QFETCH(bool, present);
    // The hook writes libdriftcase.so in the child before the application starts, so the registry
    // can find it there.
    HP_RUN_IN_CHILD(env({{"TST_DRIFTCASE", present ? "1" : "0"}}));
    KAppLibraries* libs = KxApplication::instance()->libraries();
    QVERIFY(libs);
    QVERIFY(!libs->item(QStringLiteral("nothing")));
    QLibrary* lib = libs->item(QStringLiteral("driftcase"));
    QCOMPARE(lib != nullptr, present);
    if (lib) {
        QCOMPARE(lib->fileName(), hptest::appDir() + QStringLiteral("/libdriftcase.so"));
        // Being listed must not load the library: the entry gives the path, and loading is a
        // separate step.
        QVERIFY(!lib->isLoaded());
    }
}

void tst_TavApplication::shellResources()
{
    const QImage icon(QStringLiteral(":/icons/16x16/vrdhomewindow.png"));
    // An image that cannot be read has size 0x0, so the size check also catches a missing
    // resource.
    QCOMPARE(icon.size(), QSize(16, 16));
}

void tst_TavApplication::messageBox_data()
{
    QTest::addColumn<uint>("style");
    QTest::addColumn<int>("press");   // a QMessageBox::StandardButton, or 0 for Escape
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("result");
    // The rows show how the style is split: the upper hex digit selects the icon and the lower one
    // the buttons. 0x41 is thus the information icon of 0x40 with OK and Cancel. The results are 1
    // for OK, 2 for Cancel and 7 for No.
    QTest::newRow("information") << 0x40u << int(QMessageBox::Ok) << int(QMessageBox::Information) << 1;
    QTest::newRow("warning") << 0x30u << int(QMessageBox::Ok) << int(QMessageBox::Warning) << 1;
    QTest::newRow("error") << 0x10u << int(QMessageBox::Ok) << int(QMessageBox::Critical) << 1;
    QTest::newRow("question-yes-no") << 0x24u << int(QMessageBox::No) << int(QMessageBox::Question) << 7;
    QTest::newRow("ok-cancel") << 0x41u << int(QMessageBox::Cancel) << int(QMessageBox::Information) << 2;
    // Escape has to give the Cancel result when the box offers Cancel, although no button is
    // pressed.
    QTest::newRow("escape-is-cancel") << 0x33u << 0 << int(QMessageBox::Warning) << 2;
}

void tst_TavApplication::messageBox()
{
    QFETCH(uint, style);
    QFETCH(int, press);
    QFETCH(int, icon);
    QFETCH(int, result);
    int seenIcon = -1;
    QString seenText;
    // The answer is arranged before the call because messageBox() does not return until the box is
    // closed. The function writes to local variables by reference, which are alive as long as that
    // call runs.
    hptest::answerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // For any other kind of window, seenIcon stays at -1 and the comparison after the call
        // fails.
        if (!box)
            return;
        seenIcon = box->icon();
        seenText = box->text();
        if (press)
            box->button(QMessageBox::StandardButton(press))->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(KxApplication::instance()->messageBox(QStringLiteral("Failed."), style), result);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenText, QStringLiteral("Failed."));
}

void tst_TavApplication::mainWindowLookup()
{
    KxApplication* app = KxApplication::instance();
    // Holds only if earlier tests left no main window behind.
    QVERIFY(!app->currentMainWindow());
    auto first = std::make_unique<KxMainWindow>();
    auto second = std::make_unique<KxMainWindow>();
    // Windows are listed in order of creation, and with none activated the newest one is current.
    QCOMPARE(app->mainWindows(), (QList<KxMainWindow*>{first.get(), second.get()}));
    QCOMPARE(app->currentMainWindow(), second.get());

    // A widget inside a main window leads back to that window, while a widget with no such parent,
    // or a null pointer, gives null.
    KxPluginSubWindow* page = first->newPluginSubWindow();
    QCOMPARE(app->findRelativeMainWindowX(page), first.get());
    QWidget loose;
    QVERIFY(!app->findRelativeMainWindowX(&loose));
    QVERIFY(!app->findRelativeMainWindowX(nullptr));

    // Destroying a window has to take it out of the application's list. The current window falls
    // back to the one that is left, and to null after the last, so no dangling pointer is
    // returned.
    second.reset();
    QCOMPARE(app->currentMainWindow(), first.get());
    first.reset();
    QVERIFY(!app->currentMainWindow());
    QVERIFY(app->mainWindows().isEmpty());
}

HP_TEST_MAIN(tst_TavApplication)
#include "tst_tavapplication.moc"
