/*
 * Checks how a store category and a file name become a download path, which folders count as
 * collection folders, and where a template file lands. Rows with a translation install it for
 * their own duration, since the collection folder's name depends on the translators present at the
 * time of the call. The naming side and the recognising side are tested against each other: a
 * folder that one names must be accepted by the other. The last test alters the stored download
 * folder, a setting shared between rows.
 */
#include "download/ktemplatefolder.h"

#include "config/khomepagesettings.h"

#include "hptest.h"

#include "tav/kxcommonsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

// Translates the collection folder name only.
class FolderTranslator : public QTranslator
{
public:
    explicit FolderTranslator(const QString& name)
        : m_name(name)
    {
    }
    // installTranslator() answers false for a translator that reports itself empty, and one
    // without a loaded catalogue does. Without this override m_installed would stay false.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        // The null string for other texts means "no translation here", so Qt goes on to the next
        // translator or the source text. The context is ignored: the text is translated for
        // whichever class asks.
        return QString::fromUtf8(sourceText) == QString::fromUtf8("模板合集") ? m_name : QString();
    }

private:
    QString m_name;
};

// Installed for one row when the name is not empty.
class ScopedTranslation
{
public:
    explicit ScopedTranslation(const QString& name)
        : m_translator(name)
        , m_installed(!name.isEmpty() && QCoreApplication::installTranslator(&m_translator))
    {
    }
    ~ScopedTranslation()
    {
        if (m_installed)
            QCoreApplication::removeTranslator(&m_translator);
    }

private:
    FolderTranslator m_translator;
    // Declared after m_translator because its initialiser installs that object; members are built
    // in order of declaration, so the translator must come first.
    bool m_installed;
};

// The collection folder's name in every shipped language comes from the catalogues.
const bool g_hookSet = (hptest::setPreAppHook(hptest::copyStagedCatalogues), true);

const QString kStoreCollection = QString::fromUtf8("模板合集");

} // namespace

class tst_KTemplateFolder : public QObject
{
    Q_OBJECT

private slots:
    void filePath_data();
    void filePath();
    void categoryFolder_data();
    void categoryFolder();
    void isCollectionPath_data();
    void isCollectionPath();
    void templateFilePath_data();
    void templateFilePath();
};

void tst_KTemplateFolder::filePath_data()
{
    QTest::addColumn<QString>("linkClass");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative"); // below the folder; empty: refused

    // The folder is what follows the last slash. "a/b/c" gives "c", while "c/" gives nothing, so
    // the file lands directly in the template folder.
    QTest::newRow("class-a-b-c") << "a/b/c" << "x.docx" << "c/x.docx";
    QTest::newRow("class-plain") << "c" << "x.docx" << "c/x.docx";
    QTest::newRow("class-trailing-slash") << "c/" << "x.docx" << "x.docx";
    QTest::newRow("class-leading-slash") << "/c" << "x.docx" << "c/x.docx";
    QTest::newRow("class-empty") << "" << "x.docx" << "x.docx";
    // Dots are refused as a whole part, "." or "..", not as a piece of a longer name: "a..b" and
    // "..x.docx" stay as they are.
    QTest::newRow("dots-inside-names") << "a..b" << "..x.docx" << "a..b/..x.docx";
    // Hidden names are composed; the download refuses them (KTemplateFolder::refusal).
    QTest::newRow("hidden-name") << "c" << ".x" << "c/.x";
    QTest::newRow("name-empty") << "c" << "" << "";
    QTest::newRow("name-dot") << "c" << "." << "";
    QTest::newRow("name-dot-dot") << "c" << ".." << "";
    QTest::newRow("name-climbs") << "c" << "../x.docx" << "";
    QTest::newRow("name-absolute") << "c" << "/etc/passwd" << "";
    QTest::newRow("name-backslash") << "c" << "a\\b.docx" << "";
    QTest::newRow("class-dot") << "." << "x.docx" << "";
    QTest::newRow("class-ends-dot-dot") << "a/.." << "x.docx" << "";
    QTest::newRow("class-backslash") << "..\\.." << "x.docx" << "";
}

void tst_KTemplateFolder::filePath()
{
    QFETCH(QString, linkClass);
    QFETCH(QString, name);
    QFETCH(QString, relative);

    const KTemplateFolder folder(QStringLiteral("/t/templates"));
    const QString path = folder.filePath(linkClass, name);
    // QString compares a null and an empty text as equal, so a refusal may be either. For a row
    // with "c/x.docx" the expected path is "/t/templates/c/x.docx".
    QCOMPARE(path, relative.isEmpty() ? QString() : QStringLiteral("/t/templates/") + relative);
}

void tst_KTemplateFolder::categoryFolder_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("linkClass");
    QTest::addColumn<QString>("folder");

    QTest::newRow("collection-untranslated") << "" << kStoreCollection << kStoreCollection;
    QTest::newRow("collection-translated") << "Sets (all)" << kStoreCollection << "Sets (all)";
    QTest::newRow("collection-last-part") << "Sets (all)" << "a/" + kStoreCollection << "Sets (all)";
    QTest::newRow("other-category") << "Sets (all)" << "business" << "business";
    QTest::newRow("near-miss") << "Sets (all)" << kStoreCollection + "x" << kStoreCollection + "x";
    QTest::newRow("empty") << "Sets (all)" << "" << "";
}

void tst_KTemplateFolder::categoryFolder()
{
    QFETCH(QString, translation);
    QFETCH(QString, linkClass);
    QFETCH(QString, folder);

    // Must outlive both comparisons: the folder is named and then recognised under the same
    // translation.
    const ScopedTranslation scope(translation);
    // The second check below puts the result into a path. For "collection-last-part" that is
    // "/t/Sets (all)/x.zip", expected true because the category ends with the store's name;
    // "near-miss" ends in "x" and expects false.
    const QString result = KTemplateFolder::categoryFolder(linkClass);
    QCOMPARE(result, folder);
    // Downloads of the collection category land where they count as collections.
    QCOMPARE(KTemplateFolder::isCollectionPath(QStringLiteral("/t/") + result + QStringLiteral("/x.zip")),
             linkClass.endsWith(kStoreCollection));
}

void tst_KTemplateFolder::isCollectionPath_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    const QString set = kStoreCollection;
    QTest::newRow("slashes") << "" << "D:/t/" + set + "/x.zip" << true;
    QTest::newRow("backslashes") << "" << "D:\\t\\" + set + "\\x.zip" << true;
    QTest::newRow("mixed") << "" << "/t\\" + set + "/x.docx" << true;
    QTest::newRow("name-without-dot") << "" << "/t/" + set + "/readme" << true;
    QTest::newRow("folder-suffix") << "" << "D:/t/" + set + "x/a.zip" << false;
    QTest::newRow("folder-prefix") << "" << "D:/t/my" + set + "/a.zip" << false;
    // The file's direct parent has to be the collection folder. Here the name is the last part
    // itself, with nothing below it; in "subfolder" the parent is "sub".
    QTest::newRow("folder-itself") << "" << "D:/t/" + set << false;
    QTest::newRow("folder-trailing-slash") << "" << "D:/t/" + set + "/" << false;
    QTest::newRow("subfolder") << "" << "D:/t/" + set + "/sub/x.docx" << false;
    QTest::newRow("relative-no-separator") << "" << set + "/x.zip" << false;
    QTest::newRow("other-folder") << "" << "/t/c/x.zip" << false;
    QTest::newRow("translated") << "Sets (all)" << "/t/Sets (all)/x.zip" << true;
    // Read as a regular expression, "Sets (all)" would match "Sets all". The expected false
    // requires the translated name to be compared literally.
    QTest::newRow("translated-literal") << "Sets (all)" << "/t/Sets all/x.zip" << false;
    // The store's name stays a collection folder: collections downloaded before keep working.
    QTest::newRow("translated-store-name") << "Sets (all)" << "/t/" + set + "/x.zip" << true;
    QTest::newRow("translated-store-name-suffix") << "Sets (all)" << "/t/" + set + "x/x.zip" << false;
    // A collection stays in the folder of the language it was downloaded under.
    const QString english = QStringLiteral("Template collections");
    // Rows that use these two names need the staged catalogues. isCollectionPath() tells them by
    // the tag prefixes "english-" and "japanese-", so a new row of this kind needs such a tag to
    // be skipped without them.
    const QString japanese = QString::fromUtf8("テンプレート集");
    QTest::newRow("english-folder") << "" << "/t/" + english + "/x.zip" << true;
    QTest::newRow("japanese-folder") << "" << "/t/" + japanese + "/x.zip" << true;
    QTest::newRow("japanese-folder-under-english") << english << "/t/" + japanese + "/x.zip" << true;
    QTest::newRow("english-folder-under-japanese") << japanese << "D:\\t\\" + english + "\\x.zip" << true;
    QTest::newRow("japanese-folder-suffix") << english << "/t/" + japanese + "2/x.zip" << false;
    QTest::newRow("english-folder-below") << "" << "/t/" + english + "/sub/x.zip" << false;
}

void tst_KTemplateFolder::isCollectionPath()
{
    QFETCH(QString, translation);
    QFETCH(QString, path);
    QFETCH(bool, expected);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const bool shippedName = tag.startsWith(QLatin1String("english-")) || tag.startsWith(QLatin1String("japanese-"));
    if (shippedName && hptest::stagedAppDir().isEmpty())
        QSKIP("no staged catalogues (HP_APP_STAGE); run through ctest");

    const ScopedTranslation scope(translation);
    QCOMPARE(KTemplateFolder::isCollectionPath(path), expected);
    QCOMPARE(::isFileSetPath(path), expected);
}

void tst_KTemplateFolder::templateFilePath_data()
{
    QTest::addColumn<bool>("storedFolder");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative"); // below the template download folder

    QTest::newRow("default-folder") << false << "business" << "a.vrt" << "business/a.vrt";
    QTest::newRow("empty-category") << false << "" << "a.vrt" << "a.vrt";
    QTest::newRow("stored-folder") << true << "business" << "a.vrt" << "business/a.vrt";
    QTest::newRow("stored-folder-empty-category") << true << "" << "b.sqt" << "b.sqt";
}

void tst_KTemplateFolder::templateFilePath()
{
    QFETCH(bool, storedFolder);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, relative);

    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    QString base = defaultTemplateDir().absolutePath();
    if (storedFolder) {
        base = tmp.path();
        setTemplateDownPath(base);
    } else {
        // Dropping the key brings the default folder back into effect, whatever an earlier row or
        // run stored.
        KxCommonSettings().remove(QStringLiteral("vrdhomeoptions/TemplateDownPath"));
    }
    // Starting without the category folder shows that the call itself creates it. An empty
    // category is left out because the path would then be the base folder itself, and its whole
    // content would be deleted.
    if (!category.isEmpty())
        QDir(base + QLatin1Char('/') + category).removeRecursively();

    QCOMPARE(::templateFilePath(category, name), base + QLatin1Char('/') + relative);
    QVERIFY2(QFileInfo(base + QLatin1Char('/') + category).isDir(),
             qPrintable(QStringLiteral("no folder: ") + base + QLatin1Char('/') + category));
    QVERIFY2(!QFileInfo::exists(base + QLatin1Char('/') + relative),
             qPrintable(QStringLiteral("still there: ") + base + QLatin1Char('/') + relative));
}

HP_TEST_MAIN(tst_KTemplateFolder)
#include "tst_ktemplatefolder.moc"
