/*
 * Exercises the add-in loader with good, broken, unresolvable and misnamed modules, from loading
 * to unloading. Each row builds its own add-ins folder, loads it, and checks the loaded files, the
 * combined answer on a new blank document and the sample command, both in the factory and in a
 * main window. Windows are then deleted before the modules are unloaded. At the end the modules
 * must be out of the process, while the helper library the sample depends on stays mapped.
 */
#include "hptest.h"

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitembase.h"
#include "tav/kxaddinloader.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {
// RTLD_NOLOAD yields a handle only when the library is already in the process and loads nothing
// itself. A handle found this way adds a reference, so it is closed again; otherwise the probe
// would keep the module mapped.
bool isMapped(const QString& path)
{
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool registered(const QString& className)
{
    for (KCommandFactoryItemBase* item : KCommandFactory::items()) {
        if (item->className() == className)
            return true;
    }
    return false;
}
} // namespace

class tst_TavAddins : public QObject
{
    Q_OBJECT

private slots:
    void loadAndUnload_data();
    void loadAndUnload();
};

void tst_TavAddins::loadAndUnload_data()
{
    QTest::addColumn<QStringList>("modules");   // "sample", "broken", "unresolved", "notlib"
    // This is the text for TST_SAMPLE_BLANK, while "blank" is the answer expected from the loader.
    // With no module loaded the answer is true, and a loaded sample saying "0" turns it to false.
    QTest::addColumn<QString>("sampleBlank");
    QTest::addColumn<bool>("blank");
    QTest::newRow("none") << QStringList() << "" << true;
    QTest::newRow("broken-only") << QStringList{"broken"} << "" << true;
    QTest::newRow("sample-says-no") << QStringList{"sample"} << "0" << false;
    QTest::newRow("sample-says-yes") << QStringList{"sample"} << "1" << true;
    QTest::newRow("sample-and-broken") << QStringList{"broken", "sample"} << "0" << false;
    // Skipped at its load, not stopping the shell at the first call.
    QTest::newRow("unresolved-only") << QStringList{"unresolved"} << "" << true;
    QTest::newRow("sample-and-unresolved") << QStringList{"sample", "unresolved"} << "0" << false;
    // Only lib*.so files one folder down are modules.
    QTest::newRow("not-a-module-name") << QStringList{"notlib"} << "0" << true;
}

void tst_TavAddins::loadAndUnload()
{
    QFETCH(QStringList, modules);
    QFETCH(QString, sampleBlank);
    QFETCH(bool, blank);
    // The row's tag is part of the path, so modules from different rows never share a file name.
    // QFile::copy() also refuses to overwrite an existing file.
    const QString addins = hptest::rootDir() + QStringLiteral("/addins-") + QString::fromLatin1(QTest::currentDataTag());
    for (const QString& m : modules) {
        if (m == QLatin1String("broken")) {
            QVERIFY(hptest::writeFile(addins + QStringLiteral("/broken/libbroken.so"), "not a library"));
            // The expected warning has to be announced before loadAll() prints it. QtTest also
            // fails the row if the message never comes, so this checks the report as well.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot load addin module:.*libbroken\\.so")));
        } else if (m == QLatin1String("unresolved")) {
            const QString module = addins + QStringLiteral("/unresolved/libunresolved.so");
            QVERIFY(QDir().mkpath(QFileInfo(module).absolutePath()));
            QVERIFY(QFile::copy(QStringLiteral(TST_UNRESOLVED_ADDIN), module));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("cannot load addin module:.*libunresolved\\.so"
                                                                   ".*undefined symbol: tavAbsentFunction")));
        } else {
            // "notlib" copies the same working library as "sample" but without the lib prefix, so
            // the name alone decides that it is not loaded.
            const QString folder = addins + (m == QLatin1String("sample") ? QStringLiteral("/sample/libsample.so")
                                                                           : QStringLiteral("/sample/sample.so"));
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QVERIFY(QFile::copy(QStringLiteral(TST_SAMPLE_ADDIN), folder));
        }
    }
    // The sample reads this variable each time it is asked, so it must be set before
    // wantsNewBlankDocument() is called.
    qputenv("TST_SAMPLE_BLANK", sampleBlank.toUtf8());
    const bool sample = modules.contains(QStringLiteral("sample"));

    KxAddinLoader loader;
    QVERIFY(!registered(QStringLiteral("KxTstSampleCommand")));
    loader.loadAll(addins);
    QCOMPARE(loader.loadedFiles().size(), sample ? 1 : 0);
    QCOMPARE(loader.wantsNewBlankDocument(), blank);
    QCOMPARE(registered(QStringLiteral("KxTstSampleCommand")), sample);

    // The window is created after loading so that it can pick up the command the sample
    // registered.
    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    QCOMPARE(window->command(QStringLiteral("KxTstSampleCommand")) != nullptr, sample);
    // The list is taken now because unloadAll() empties it, and the paths are still needed to
    // check the mappings.
    const QStringList loaded = loader.loadedFiles();
    // Windows go before the modules: a command object made from the sample has its code in that
    // library, and destroying it after the unload would jump into unmapped memory.
    KxApplication::instance()->deleteMainWindows();
    loader.unloadAll();
    QVERIFY(!registered(QStringLiteral("KxTstSampleCommand")));
    QVERIFY(loader.loadedFiles().isEmpty());
    for (const QString& module : loaded)
        QVERIFY2(!isMapped(module), qPrintable(module));
    if (modules.contains(QStringLiteral("unresolved")))
        QVERIFY2(!isMapped(addins + QStringLiteral("/unresolved/libunresolved.so")), "the skipped module stays mapped");
    // What a module brought in stays: libraries may leave handlers with Qt.
    if (sample)
        QVERIFY(isMapped(QStringLiteral(TST_SAMPLE_HELPER)));
}

HP_TEST_MAIN(tst_TavAddins)
#include "tst_tavaddins.moc"
