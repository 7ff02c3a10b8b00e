/*
 * Checks how KHomepageConfig turns config.ini, the language, the application name and the
 * product's values into page addresses, a list of in-view addresses and product switches. Most
 * tests fill a Sources with sourcesFor(), lay out a temporary application folder and build the
 * object directly. The instance() test takes the shared object instead, in a child process per
 * row, with its input in files below the application folder. In both cases the files, and the
 * announcement of an expected warning, have to come before the object is made.
 */
#include "hptest.h"

#include "config/khomepageconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// Defaults for tests that do not vary them. The expected addresses in composition_data() spell
// both values out, so a change here needs the same change there.
const QString kVersion = QStringLiteral("6.2.0.1024");
const QString kChannel = QStringLiteral("00001.00000003");

// Where a test puts config.ini below its application folder.
enum class IniPlace { PluginFolder, AppFolder, AppFolderBesidePluginFolder, None };

// Leaves productSetting unset; the tests of the product switches assign it before they build the
// config.
KHomepageConfig::Sources sourcesFor(const QString& appDir, int lang, const QString& app,
                                    const QString& version = kVersion, const QString& channel = kChannel)
{
    KHomepageConfig::Sources s;
    s.appDir = appDir;
    s.languageId = lang;
    s.appName = app;
    // Captured by value: the function is called after this one has returned, when a reference to
    // the parameter would dangle.
    s.productVersion = [version] { return version; };
    s.channelId = [channel] { return channel; };
    return s;
}

// False when a folder or the file cannot be written.
bool placeIni(const QString& appDir, IniPlace place, const QByteArray& ini)
{
    const QString plugin = appDir + QStringLiteral("/addins/homepage");
    // The plugin folder is made for None as well, so that case means a plugin folder without
    // config.ini. With AppFolder it must be absent, since its presence alone decides where the
    // file is looked for.
    if (place != IniPlace::AppFolder && !QDir().mkpath(plugin))
        return false;
    if (place == IniPlace::PluginFolder)
        return hptest::writeFile(plugin + QStringLiteral("/config.ini"), ini);
    if (place == IniPlace::AppFolder || place == IniPlace::AppFolderBesidePluginFolder)
        return hptest::writeFile(appDir + QStringLiteral("/config.ini"), ini);
    return true;
}

// Building an address set without config.ini warns once.
void expectMissingConfigWarning()
{
    // This is also a check: Qt Test fails a test whose announced message does not appear. Call it
    // before the config is built, and once for each config built without the file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read .*/config\\.ini")));
}

} // namespace

// Needed to use the enum as a test data column. It has to stand at global scope, outside the
// unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(IniPlace)

class tst_KHomepageConfig : public QObject
{
    Q_OBJECT

private slots:
    void composition_data();
    void composition();
    void pageAddresses_data();
    void pageAddresses();
    void isInViewUrl_data();
    void isInViewUrl();
    void productSwitches_data();
    void productSwitches();
    void productSwitchesFixedAtFirstRead();
    void instance_data();
    void instance();
};

// A row gives the text of config.ini, its place, the values of the running program and the two
// expected results. An empty homeUrl means that no address was found.
void tst_KHomepageConfig::composition_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<IniPlace>("place");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("homeUrl");
    QTest::addColumn<QStringList>("inView");

    // Appended behind a section's keys, so the switches belong to that language's section. Their
    // order does not matter here: the expected addresses have v, then type, then pt.
    const QByteArray all = "appendVersion=true\nappendAppName=true\nappendChannel=true\n";

    // This row and the next three show how parameters are joined: nothing is put between after a
    // trailing question mark or ampersand, and an ampersand otherwise. Here v follows the question
    // mark directly, and type and pt each get an ampersand.
    QTest::newRow("all-switches-after-question")
        << QByteArray("[2052]\nvrd=http://h.test/home?\n" + all) << IniPlace::PluginFolder << 2052
        << "vrd" << kVersion << kChannel
        << "http://h.test/home?v=6.2.0.1024&type=vrd&pt=00001.00000003" << QStringList();
    // The joining depends on the last character alone, so the result has an ampersand although the
    // address holds no question mark.
    QTest::newRow("no-question-mark")
        << QByteArray("[1033]\nsq=http://h.test/home\nappendVersion=true\n") << IniPlace::PluginFolder
        << 1033 << "sq" << kVersion << kChannel << "http://h.test/home&v=6.2.0.1024" << QStringList();
    QTest::newRow("trailing-ampersand")
        << QByteArray("[1033]\nsq=http://h.test/home?a=1&\nappendAppName=true\n") << IniPlace::PluginFolder
        << 1033 << "sq" << kVersion << kChannel << "http://h.test/home?a=1&type=sq" << QStringList();
    QTest::newRow("existing-query")
        << QByteArray("[1033]\nsq=http://h.test/home?a=1\nappendAppName=true\n") << IniPlace::PluginFolder
        << 1033 << "sq" << kVersion << kChannel << "http://h.test/home?a=1&type=sq" << QStringList();
    // With its switch on, a parameter without a value is still left out whole, rather than added
    // as an empty pt=.
    QTest::newRow("empty-channel-adds-no-pt")
        << QByteArray("[2052]\nvrd=http://h.test/home?\n" + all) << IniPlace::PluginFolder << 2052
        << "vrd" << kVersion << QString() << "http://h.test/home?v=6.2.0.1024&type=vrd" << QStringList();
    QTest::newRow("empty-version-adds-no-v")
        << QByteArray("[2052]\nvrd=http://h.test/home?\n" + all) << IniPlace::PluginFolder << 2052
        << "vrd" << QString() << kChannel << "http://h.test/home?type=vrd&pt=00001.00000003" << QStringList();
    // What a missing setup.cfg gives.
    QTest::newRow("version-three-dots")
        << QByteArray("[2052]\nvrd=http://h.test/home?\nappendVersion=true\n") << IniPlace::PluginFolder
        << 2052 << "vrd" << "..." << kChannel << "http://h.test/home?v=..." << QStringList();
    // The name is put in lower case to find the key, so Prz finds prz, but type carries it as it
    // was given.
    QTest::newRow("app-name-case-kept")
        << QByteArray("[1041]\nprz=http://h.test/p?\nappendAppName=true\n") << IniPlace::PluginFolder << 1041
        << "Prz" << kVersion << kChannel << "http://h.test/p?type=Prz" << QStringList();
    // 1 turns a switch on; false and 0 leave it off.
    QTest::newRow("switch-spellings")
        << QByteArray("[1033]\nvrd=http://h.test/h?\nappendVersion=1\nappendAppName=false\nappendChannel=0\n")
        << IniPlace::PluginFolder << 1033 << "vrd" << kVersion << kChannel << "http://h.test/h?v=6.2.0.1024"
        << QStringList();
    // Here True counts as on. The product switches further down are stricter and take just the
    // exact text true.
    QTest::newRow("switch-any-other-text-is-on")
        << QByteArray("[1033]\nvrd=http://h.test/h?\nappendVersion=True\nappendAppName=yes\n")
        << IniPlace::PluginFolder << 1033 << "vrd" << kVersion << kChannel
        << "http://h.test/h?v=6.2.0.1024&type=vrd" << QStringList();
    // Without switches the address is passed on unchanged, with its trailing question mark.
    QTest::newRow("switches-absent")
        << QByteArray("[1033]\nvrd=http://h.test/h?\n") << IniPlace::PluginFolder << 1033 << "vrd" << kVersion
        << kChannel << "http://h.test/h?" << QStringList();
    // An unquoted comma would split the value into a list.
    QTest::newRow("quoted-address-with-comma")
        << QByteArray("[1033]\nvrd=\"http://h.test/h?x=1,2\"\nappendAppName=true\n") << IniPlace::PluginFolder
        << 1033 << "vrd" << kVersion << kChannel << "http://h.test/h?x=1,2&type=vrd" << QStringList();
    // There is no fallback to another language: the section for 1033 is not used for 2052, so the
    // home address and the list are both empty. The file itself is readable, so no warning is
    // expected.
    QTest::newRow("no-section-for-language")
        << QByteArray("[1033]\nvrd=http://h.test/h?\nurl1=http://h.test/a\n" + all) << IniPlace::PluginFolder
        << 2052 << "vrd" << kVersion << kChannel << QString() << QStringList();
    // The section matches but holds an address for sq alone, and that is not used for vrd.
    QTest::newRow("no-address-for-application")
        << QByteArray("[2052]\nsq=http://h.test/h?\n" + all) << IniPlace::PluginFolder << 2052 << "vrd"
        << kVersion << kChannel << QString() << QStringList();
    QTest::newRow("missing-file") << QByteArray() << IniPlace::None << 2052 << "vrd" << kVersion << kChannel
                                  << QString() << QStringList();
    // The numbers are read upwards from 1 until one is missing. url3 is absent, so url4 is never
    // reached.
    QTest::newRow("in-view-gap")
        << QByteArray("[1033]\nvrd=http://h.test/h\nurl1=http://h.test/a\nurl2=http://h.test/b\n"
                      "url4=http://h.test/d\n")
        << IniPlace::PluginFolder << 1033 << "vrd" << kVersion << kChannel << "http://h.test/h"
        << QStringList{"http://h.test/a", "http://h.test/b"};
    // An empty value ends the list just as a missing key does. The row also has no vrd key, which
    // shows that the list does not depend on a home address.
    QTest::newRow("in-view-empty-value-ends-list")
        << QByteArray("[1033]\nurl1=http://h.test/a\nurl2=\nurl3=http://h.test/c\n") << IniPlace::PluginFolder
        << 1033 << "vrd" << kVersion << kChannel << QString() << QStringList{"http://h.test/a"};
    // The number in the key sets the order, not the position in the file.
    QTest::newRow("in-view-file-order")
        << QByteArray("[1033]\nurl2=http://h.test/b\nurl1=http://h.test/a\n") << IniPlace::PluginFolder << 1033
        << "vrd" << kVersion << kChannel << QString() << QStringList{"http://h.test/a", "http://h.test/b"};
    // Without the plugin folder, config.ini is read from the application folder itself.
    QTest::newRow("no-plugin-folder")
        << QByteArray("[1033]\nvrd=http://h.test/h?\nappendAppName=true\nurl1=http://h.test/a\n")
        << IniPlace::AppFolder << 1033 << "vrd" << kVersion << kChannel << "http://h.test/h?type=vrd"
        << QStringList{"http://h.test/a"};
    // The mere existence of the plugin folder rules out the file beside it, even though the plugin
    // folder has no config.ini. Both results are empty and the warning is expected.
    QTest::newRow("app-folder-ignored-beside-plugin-folder")
        << QByteArray("[1033]\nvrd=http://h.test/h?\n") << IniPlace::AppFolderBesidePluginFolder << 1033 << "vrd"
        << kVersion << kChannel << QString() << QStringList();
}

void tst_KHomepageConfig::composition()
{
    QFETCH(QByteArray, ini);
    QFETCH(IniPlace, place);
    QFETCH(int, lang);
    QFETCH(QString, app);
    QFETCH(QString, version);
    QFETCH(QString, channel);
    QFETCH(QString, homeUrl);
    QFETCH(QStringList, inView);

    QTemporaryDir appDir;
    QVERIFY2(appDir.isValid(), qPrintable(appDir.errorString()));
    QVERIFY2(placeIni(appDir.path(), place, ini), qPrintable(QStringLiteral("cannot write config.ini below ") + appDir.path()));
    // In these two places the plugin folder exists without the file. Announcing the warning for
    // the other rows would fail them, because it would not come.
    if (place == IniPlace::None || place == IniPlace::AppFolderBesidePluginFolder)
        expectMissingConfigWarning();

    const KHomepageConfig config(sourcesFor(appDir.path(), lang, app, version, channel));
    QCOMPARE(config.homeUrl(), homeUrl);
    QCOMPARE(config.inViewUrls(), inView);
}

void tst_KHomepageConfig::pageAddresses_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("pluginFolder");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("localUrl");  // below file://<root>
    QTest::addColumn<QString>("waitUrl");

    // The application name goes into both addresses in lower case: SQ gives 1033_sq.html and
    // app=sq.
    QTest::newRow("sq-1033") << "app" << true << 1033 << "SQ" << "/app/addins/homepage/1033_sq.html"
                             << "/app/addins/homepage/wait.html?app=sq";
    // Both pages move up to the application folder when there is no plugin folder.
    QTest::newRow("vrd-2052-no-plugin-folder") << "app" << false << 2052 << "vrd" << "/app/2052_vrd.html"
                                               << "/app/wait.html?app=vrd";
    // Such a folder must still round-trip to its path.
    QTest::newRow("space-and-hash-in-path") << "my app#1" << true << 1041 << "prz"
                                            << "/my app%231/addins/homepage/1041_prz.html"
                                            << "/my app%231/addins/homepage/wait.html?app=prz";
}

void tst_KHomepageConfig::pageAddresses()
{
    QFETCH(QString, folder);
    QFETCH(bool, pluginFolder);
    QFETCH(int, lang);
    QFETCH(QString, app);
    QFETCH(QString, localUrl);
    QFETCH(QString, waitUrl);

    QTemporaryDir root;
    QVERIFY2(root.isValid(), qPrintable(root.errorString()));
    const QString appDir = root.path() + QLatin1Char('/') + folder;
    // Just the folders are made, neither pages nor config.ini: the addresses are worked out
    // whether or not the pages exist, and the missing file gives the one warning announced below.
    const QString made = pluginFolder ? appDir + QStringLiteral("/addins/homepage") : appDir;
    QVERIFY2(QDir().mkpath(made), qPrintable(QStringLiteral("cannot make ") + made));
    expectMissingConfigWarning();

    const KHomepageConfig config(sourcesFor(appDir, lang, app));
    const QString base = QStringLiteral("file://") + root.path();
    QCOMPARE(config.localHomeUrl(), base + localUrl);
    QCOMPARE(config.waitUrl(), base + waitUrl);
    // The root path starts with a slash, so the prefix and the path together must give exactly
    // three.
    QVERIFY2(config.localHomeUrl().startsWith(QLatin1String("file:///"))
                 && !config.localHomeUrl().startsWith(QLatin1String("file:////")),
             qPrintable(config.localHomeUrl()));

    // Decoding turns /my app%231 back into /my app#1, the name on disk. Were the hash left bare in
    // the address, what follows it would be taken as a fragment and toLocalFile() would return a
    // shortened path.
    const QString expectedPath = root.path() + QUrl::fromPercentEncoding(localUrl.toUtf8());
    QCOMPARE(QUrl(config.localHomeUrl()).toLocalFile(), expectedPath);
    // config.ini is looked for in the folder that holds the local page, and the path is given even
    // when no such file exists.
    QCOMPARE(config.configFilePath(), QFileInfo(expectedPath).absolutePath() + QStringLiteral("/config.ini"));
}

void tst_KHomepageConfig::isInViewUrl_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inView");

    QTest::newRow("exact") << true << "http://h.test/store/list.html" << true;
    // The query is left out of the comparison, so one listed address covers its page with any
    // parameters.
    QTest::newRow("query-differs") << true << "http://h.test/store/list.html?act=download&name=x" << true;
    QTest::newRow("second-entry") << true << "http://h.test/home/1033/vrd.html?v=1" << true;
    // The path is compared with its case, unlike the host in the next row.
    QTest::newRow("path-case-differs") << true << "http://h.test/store/List.html" << false;
    // The host comes back in lower case from the address.
    QTest::newRow("host-case-differs") << true << "http://H.TEST/store/list.html" << true;
    // A fragment is not left out as a query is, so this address does not match.
    QTest::newRow("fragment") << true << "http://h.test/store/list.html#top" << false;
    // The whole path has to match; being the folder of a listed page is not enough.
    QTest::newRow("other-path") << true << "http://h.test/store/" << false;
    QTest::newRow("empty-list") << false << "http://h.test/store/list.html" << false;
}

void tst_KHomepageConfig::isInViewUrl()
{
    QFETCH(bool, withList);
    QFETCH(QString, url);
    QFETCH(bool, inView);

    QTemporaryDir appDir;
    QVERIFY2(appDir.isValid(), qPrintable(appDir.errorString()));
    // The home address stays the same in all rows, so the last row has a readable file and a
    // section, but no url1.
    QByteArray ini = "[1033]\nvrd=http://h.test/home/1033/vrd.html?\n";
    if (withList)
        ini += "url1=http://h.test/store/list.html\nurl2=http://h.test/home/1033/vrd.html\n";
    QVERIFY2(placeIni(appDir.path(), IniPlace::PluginFolder, ini),
             qPrintable(QStringLiteral("cannot write config.ini below ") + appDir.path()));

    const KHomepageConfig config(sourcesFor(appDir.path(), 1033, QStringLiteral("vrd")));
    QCOMPARE(config.isInViewUrl(QUrl(url)), inView);
}

// Shows three rules. A value counts as present when it is not empty; the enabled switch is on by
// default and, once a value is present, on just for the exact text true; the startup switch is off
// unless its text is exactly true.
void tst_KHomepageConfig::productSwitches_data()
{
    QTest::addColumn<QString>("enabled");  // null: absent
    QTest::addColumn<QString>("startup");
    QTest::addColumn<bool>("hasEnabledValue");
    QTest::addColumn<bool>("oemEnabled");
    QTest::addColumn<bool>("oemStartup");

    QTest::newRow("absent") << QString() << QString() << false << true << false;
    // An empty text is not a null one, so both keys are stored here with empty values. The results
    // equal those of absent keys.
    QTest::newRow("empty") << QString("") << QString("") << false << true << false;
    QTest::newRow("true") << "true" << "true" << true << true << true;
    // Case matters: True is a value, so it replaces the default, but it is not the text true, so
    // both switches are off.
    QTest::newRow("True") << "True" << "True" << true << false << false;
    QTest::newRow("false") << "false" << "false" << true << false << false;
    QTest::newRow("1") << "1" << "1" << true << false << false;
    // The switches are judged separately: TRUE turns the first off while true turns the second on.
    QTest::newRow("TRUE-and-true") << "TRUE" << "true" << true << false << true;
}

void tst_KHomepageConfig::productSwitches()
{
    QFETCH(QString, enabled);
    QFETCH(QString, startup);
    QFETCH(bool, hasEnabledValue);
    QFETCH(bool, oemEnabled);
    QFETCH(bool, oemStartup);

    QTemporaryDir appDir;
    QVERIFY2(appDir.isValid(), qPrintable(appDir.errorString()));
    KHomepageConfig::Sources s = sourcesFor(appDir.path(), 1033, QStringLiteral("vrd"));
    QMap<QString, QString> values;
    // Tests for null, not for empty, to keep the absent row apart from the empty one.
    if (!enabled.isNull())
        values.insert(QStringLiteral("enabled"), enabled);
    if (!startup.isNull())
        values.insert(QStringLiteral("startup"), startup);
    // The map is copied into the function, and a key that was not inserted gives a null text.
    s.productSetting = [values](const QString& key) { return values.value(key); };
    expectMissingConfigWarning();

    const KHomepageConfig config(s);
    QCOMPARE(config.hasOemEnabledValue(), hasEnabledValue);
    QCOMPARE(config.oemEnabled(), oemEnabled);
    QCOMPARE(config.oemStartup(), oemStartup);
}

// Changes the answer of the product settings behind a finished config and checks that what was
// read before still holds.
void tst_KHomepageConfig::productSwitchesFixedAtFirstRead()
{
    QTemporaryDir appDir;
    QVERIFY2(appDir.isValid(), qPrintable(appDir.errorString()));
    KHomepageConfig::Sources s = sourcesFor(appDir.path(), 1033, QStringLiteral("vrd"));
    // Shared between the test and the function below, so the test can change the answer after the
    // config has been built with its own copy of the sources.
    auto value = std::make_shared<QString>(QStringLiteral("true"));
    s.productSetting = [value](const QString&) { return *value; };
    expectMissingConfigWarning();

    const KHomepageConfig config(s);
    // These two calls are the first reads and fix both switches at on; the same calls after the
    // change must not see false.
    QVERIFY(config.oemEnabled());
    QVERIFY(config.oemStartup());
    *value = QStringLiteral("false");
    QVERIFY(config.oemEnabled());
    QVERIFY(config.oemStartup());
    // Not read before the change: each switch keeps what it first read.
    QVERIFY(config.hasOemEnabledValue());
    *value = QString();
    // The settings now give a null text, for which a fresh read would answer false. The earlier
    // answer, from a text that was not empty, has to stand.
    QVERIFY(config.hasOemEnabledValue());
}

// The process's own address set, from the shell: one process per row.
void tst_KHomepageConfig::instance_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("args");
    QTest::addColumn<bool>("pluginFolder");
    QTest::addColumn<QByteArray>("configIni");
    QTest::addColumn<QByteArray>("setupCfg");  // empty: no file
    QTest::addColumn<QByteArray>("oemIni");    // empty: no file
    QTest::addColumn<QString>("homeUrl");
    QTest::addColumn<QString>("localFile");  // below the application folder
    QTest::addColumn<QString>("waitFile");
    QTest::addColumn<QStringList>("switches");  // hasOemEnabledValue, oemEnabled, oemStartup

    // The four numbers are joined in this order with dots, so the first row expects v=2.5.0.4567.
    const QByteArray setup = "[Version]\nMajorVersion=2\nFirstVersion=5\nSecondVersion=0\nVersion=4567\n";
    const QByteArray all = "appendVersion=true\nappendAppName=true\nappendChannel=true\n";
    // What the switches give without a product setting: no enabled value, enabled on, startup off.
    const QStringList defaults{"false", "true", "false"};

    // The channel in pt is the one stored under [CollectDetail] in oem.ini, and the version comes
    // from setup.cfg.
    QTest::newRow("vrd-2052-collected-channel")
        << "vrd" << "--lang 2052" << true
        << QByteArray("[2052]\nvrd=http://h.test/home/2052/vrd.html?\n" + all) << setup
        << QByteArray("[CollectDetail]\n2=77777.00000009\n[Product]\nVersionType=0\n")
        << "http://h.test/home/2052/vrd.html?v=2.5.0.4567&type=vrd&pt=77777.00000009"
        << "addins/homepage/2052_vrd.html" << "addins/homepage/wait.html?app=vrd" << defaults;
    // Without setup.cfg the four version parts are empty and just the three dots between them are
    // left. Without a [CollectDetail] entry, pt gets the fallback channel.
    QTest::newRow("sq-1033-fallback-channel-no-setup")
        << "sq" << "--lang 1033" << true << QByteArray("[1033]\nsq=http://h.test/home/1033/sq.html?\n" + all)
        << QByteArray() << QByteArray("[Product]\nVersionType=0\n")
        << "http://h.test/home/1033/sq.html?v=...&type=sq&pt=00001.00000002" << "addins/homepage/1033_sq.html"
        << "addins/homepage/wait.html?app=sq" << defaults;
    // config.ini and both pages lie directly in the application folder here, because the row makes
    // no plugin folder.
    QTest::newRow("prz-1041-no-plugin-folder")
        << "prz" << "--lang 1041" << false << QByteArray("[1041]\nprz=http://h.test/p?\nappendAppName=true\n")
        << QByteArray() << QByteArray() << "http://h.test/p?type=prz" << "1041_prz.html"
        << "wait.html?app=prz" << defaults;
    // Without config.ini the home address is empty, while the local pages and the switches still
    // work. True is a value but not the exact text true, so enabled is off and startup is on; the
    // next row swaps the two spellings.
    QTest::newRow("oem-enabled-True")
        << "vrd" << "--lang 1033" << true << QByteArray() << QByteArray()
        << QByteArray("[HomepagePlugin]\nenabled=True\nstartup=true\n") << QString()
        << "addins/homepage/1033_vrd.html" << "addins/homepage/wait.html?app=vrd"
        << QStringList{"true", "false", "true"};
    QTest::newRow("oem-enabled-true")
        << "vrd" << "--lang 1033" << true << QByteArray() << QByteArray()
        << QByteArray("[HomepagePlugin]\nenabled=true\nstartup=True\n") << QString()
        << "addins/homepage/1033_vrd.html" << "addins/homepage/wait.html?app=vrd"
        << QStringList{"true", "true", "false"};
    // Keys with empty values give the same switches as no keys at all.
    QTest::newRow("oem-enabled-empty")
        << "vrd" << "--lang 1033" << true << QByteArray() << QByteArray()
        << QByteArray("[HomepagePlugin]\nenabled=\nstartup=\n") << QString() << "addins/homepage/1033_vrd.html"
        << "addins/homepage/wait.html?app=vrd" << defaults;
}

void tst_KHomepageConfig::instance()
{
    QFETCH(QString, app);
    QFETCH(QString, args);
    QFETCH(bool, pluginFolder);
    QFETCH(QByteArray, configIni);
    QFETCH(QByteArray, setupCfg);
    QFETCH(QByteArray, oemIni);
    QFETCH(QString, homeUrl);
    QFETCH(QString, localFile);
    QFETCH(QString, waitFile);
    QFETCH(QStringList, switches);

    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_APP"), app);
    env.insert(QStringLiteral("HP_TEST_ARGS"), args);
    // The shared object is made once in a process and keeps its values, so a row must not meet the
    // object of the row before. The child gets the application name and the arguments through the
    // environment.
    HP_RUN_IN_CHILD(env);

    const QString appDir = hptest::appDir();
    if (pluginFolder)
        QVERIFY2(QDir().mkpath(appDir + QStringLiteral("/addins/homepage")),
                 qPrintable(QStringLiteral("cannot make ") + appDir + QStringLiteral("/addins/homepage")));
    if (configIni.isEmpty())
        expectMissingConfigWarning();
    else
        QVERIFY(hptest::writeFile(pluginFolder ? QStringLiteral("addins/homepage/config.ini")
                                               : QStringLiteral("config.ini"),
                                  configIni));
    // The files have to be in place before the first call of instance() below, as the object takes
    // its values from them. An empty column leaves the file out, which is itself the case under
    // test.
    if (!setupCfg.isEmpty())
        QVERIFY(hptest::writeFile(QStringLiteral("cfgs/setup.cfg"), setupCfg));
    if (!oemIni.isEmpty())
        QVERIFY(hptest::writeFile(QStringLiteral("cfgs/oem.ini"), oemIni));

    KHomepageConfig* config = KHomepageConfig::instance();
    QVERIFY(config);
    // A second call returns the same object and does not build another; a second build without
    // config.ini would also warn again.
    QCOMPARE(KHomepageConfig::instance(), config);
    QCOMPARE(config->homeUrl(), homeUrl);
    QCOMPARE(config->localHomeUrl(), QUrl::fromLocalFile(appDir).toString() + QLatin1Char('/') + localFile);
    QCOMPARE(config->waitUrl(), QUrl::fromLocalFile(appDir).toString() + QLatin1Char('/') + waitFile);
    // A Boolean held in a QVariant turns into the text true or false, so the three switches can be
    // compared with the row's list at once, in the order named at the column.
    const QStringList got{QVariant(config->hasOemEnabledValue()).toString(),
                          QVariant(config->oemEnabled()).toString(), QVariant(config->oemStartup()).toString()};
    QCOMPARE(got, switches);
}

HP_TEST_MAIN(tst_KHomepageConfig)
#include "tst_khomepageconfig.moc"
