#include "hptest.h"

#include "config/khomepagesettings.h"

#include "tav/kxcommonsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString kGroup = QStringLiteral("vrdhomeoptions");

// Asked for anew on each call, so it follows the change of XDG_DATA_HOME in defaultTemplateDir().
QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// An invalid value removes the key. That is how a test gets the absent state, which differs from a
// stored empty text.
void storeOption(const QString& key, const QVariant& value)
{
    KxCommonSettings settings;
    settings.beginGroup(kGroup);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    settings.endGroup();
}

QVariant storedOption(const QString& key)
{
    KxCommonSettings settings;
    return settings.value(kGroup + QLatin1Char('/') + key);
}

// The lines of the [vrdhomeoptions] section of the common settings file.
QStringList storedLines()
{
    // Reads the file as text, because a value read through the settings class would not show
    // whether 1 or true was written.
    const QString path = KxCommonSettings().fileName();
    QStringList lines;
    bool inGroup = false;
    for (const QByteArray& raw : hptest::readFile(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Any section header sets the flag anew, so collecting stops at the next section and would
        // resume if the group appeared again.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1Char('[') + kGroup + QLatin1Char(']');
        else if (inGroup && !line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

class tst_KHomepageSettings : public QObject
{
    Q_OBJECT

private slots:
    void startWithBlank_data();
    void startWithBlank();
    void setStartWithBlank_data();
    void setStartWithBlank();
    void defaultTemplateDir();
    void templateDownPath_data();
    void templateDownPath();
    void homepageDbPath();
};

void tst_KHomepageSettings::startWithBlank_data()
{
    QTest::addColumn<QVariant>("stored");  // invalid: absent
    QTest::addColumn<bool>("blank");

    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("1") << QVariant("1") << true;
    QTest::newRow("0") << QVariant("0") << false;
    // The texts true and false are understood too, although the setter writes 1 and 0.
    QTest::newRow("text-true") << QVariant("true") << true;
    QTest::newRow("text-false") << QVariant("false") << false;
    QTest::newRow("empty") << QVariant("") << false;
}

void tst_KHomepageSettings::startWithBlank()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, blank);

    storeOption(QStringLiteral("StartWithBlank"), stored);
    // The leading colons are needed: inside the class the plain name means the test method, which
    // hides the function under test.
    QCOMPARE(::startWithBlank(), blank);
}

void tst_KHomepageSettings::setStartWithBlank_data()
{
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QStringList>("lines");

    // One call writes both keys, with opposite values.
    QTest::newRow("blank") << true << QStringList{"StartWithBlank=1", "StartWithHome=0"};
    QTest::newRow("homepage") << false << QStringList{"StartWithBlank=0", "StartWithHome=1"};
}

void tst_KHomepageSettings::setStartWithBlank()
{
    QFETCH(bool, blank);
    QFETCH(QStringList, lines);

    // The whole section is compared below, so the options that other tests here may have stored
    // are removed first; one leftover line would make the lists differ.
    storeOption(QStringLiteral("StartWithBlank"), QVariant());
    storeOption(QStringLiteral("StartWithHome"), QVariant());
    storeOption(QStringLiteral("TemplateDownPath"), QVariant());
    ::setStartWithBlank(blank);
    QCOMPARE(::startWithBlank(), blank);
    // Stored as the texts "0" and "1", not as Booleans.
    QCOMPARE(storedLines(), lines);
}

void tst_KHomepageSettings::defaultTemplateDir()
{
    // Fixed at first use: only a fresh process shows the fresh profile.
    HP_RUN_IN_CHILD(QProcessEnvironment());
    // A data folder where nothing exists yet (the shell keeps its run lock in the usual one).
    qputenv("XDG_DATA_HOME", QFile::encodeName(hptest::rootDir() + QStringLiteral("/fresh/data")));
    // Shows that the new data folder is in effect and still empty; otherwise the folder check at
    // the end would not prove that the function made the folder.
    QVERIFY2(!QFileInfo::exists(dataDir()), qPrintable(QStringLiteral("still there: ") + dataDir()));

    const QString expected = dataDir() + QStringLiteral("/brenmoor/dedoru6/templates/download");
    QCOMPARE(::defaultTemplateDir().absolutePath(), expected);
    QVERIFY2(QFileInfo(expected).isDir(), qPrintable(QStringLiteral("no folder: ") + expected));
}

void tst_KHomepageSettings::templateDownPath_data()
{
    QTest::addColumn<QString>("stored");  // null: absent; "<tmp>" is replaced by an existing folder
    QTest::addColumn<bool>("useStored");

    QTest::newRow("absent") << QString() << false;
    QTest::newRow("existing-folder") << "<tmp>/mine" << true;
    // Never created, so this is the path of a folder that has gone; the next row names something
    // that exists but is a file.
    QTest::newRow("removed-folder") << "<tmp>/gone" << false;
    QTest::newRow("a-file") << "<tmp>/file.txt" << false;
    // Both would name the process's working folder.
    QTest::newRow("empty") << "" << false;
    // The folder does exist as seen from the working folder, so the row is refused for being
    // relative and not for being missing.
    QTest::newRow("relative") << "mine" << false;
}

void tst_KHomepageSettings::templateDownPath()
{
    QFETCH(QString, stored);
    QFETCH(bool, useStored);

    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("mine")));
    QVERIFY(hptest::writeFile(tmp.path() + QStringLiteral("/file.txt"), "x"));
    // A relative "mine" exists as seen from the working folder.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));

    // A null text stays null here, so the check below still recognises the absent row.
    stored.replace(QLatin1String("<tmp>"), tmp.path());
    if (stored.isNull())
        storeOption(QStringLiteral("TemplateDownPath"), QVariant());
    else
        ::setTemplateDownPath(stored);

    // Not created: the fallback is expected back as it was passed, even though no such folder
    // exists.
    const QString defaultPath = tmp.path() + QStringLiteral("/default");
    const QString got = ::templateDownPath(defaultPath);
    // Restored before the comparisons, because a failing one leaves the method at once and the
    // process would stay in a folder that is about to be removed.
    QDir::setCurrent(oldCwd);
    QCOMPARE(got, useStored ? stored : defaultPath);
    // A stale value stays stored.
    QCOMPARE(storedOption(QStringLiteral("TemplateDownPath")), stored.isNull() ? QVariant() : QVariant(stored));
}

void tst_KHomepageSettings::homepageDbPath()
{
    const QString folder = dataDir() + QStringLiteral("/brenmoor/dedoru6/homepage");
    // Starts without the folder, so its existence after the call is the function's own work.
    QDir(folder).removeRecursively();
    QCOMPARE(::homepageDbPath(), folder + QStringLiteral("/homepage.db"));
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(QStringLiteral("no folder: ") + folder));

    // Made again on every call.
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(::homepageDbPath(), folder + QStringLiteral("/homepage.db"));
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(QStringLiteral("no folder: ") + folder));
}

HP_TEST_MAIN(tst_KHomepageSettings)
#include "tst_khomepagesettings.moc"
