/*
 * Compares the public slots of two page objects with what a TypeScript declaration file and a
 * Markdown reference say about them. Each source is reduced to a list of strings like "name(a,
 * b)", so parameter names and their order count while types do not. The slots come from Qt's
 * meta-object and the other two lists from regular expressions run over the text. The texts are
 * loaded once, then each object is checked as its own data row, first against the declarations and
 * then against the reference.
 */
#include "hptest.h"

#include "jsapi/khomepagejsapi.h"
#include "tab/kjsfunctions.h"

#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>

namespace {

// The path is relative to HP_SOURCE_DIR. A file that cannot be opened gives the same empty result
// as an empty one, which initTestCase() turns into a failure.
QString sourceText(const QString& path)
{
    QFile file(QStringLiteral(HP_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// "name(a, b)" of every public slot that the class adds: what a page can call.
QStringList slotSignatures(const QMetaObject& mo)
{
    QStringList result;
    // Starting at methodOffset() skips inherited slots such as QObject's deleteLater(). A slot
    // with a default argument has one entry per callable form: f(int a, int b = 0) yields both
    // "f(a, b)" and "f(a)".
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Public)
            continue;
        QStringList names;
        for (const QByteArray& name : m.parameterNames())
            names.append(QString::fromLatin1(name));
        result.append(QStringLiteral("%1(%2)").arg(QString::fromLatin1(m.name()), names.join(QLatin1String(", "))));
    }
    return result;
}

// "name(a, b)" of every method in "interface <name> {" … "}" of the declarations.
QStringList declaredSignatures(const QString& text, const QString& name)
{
    // The match is exact: the interface needs a line break before it and nothing between its name
    // and the brace.
    const int start = text.indexOf(QStringLiteral("\ninterface %1 {\n").arg(name));
    if (start < 0)
        return {};
    // Only a brace in the first column ends the block, so indented closing braces inside it do
    // not.
    const int end = text.indexOf(QStringLiteral("\n}"), start);
    const QString block = text.mid(start, end - start);
    static const QRegularExpression method(QStringLiteral("^\\s+(\\w+)\\(([^)]*)\\)\\s*:"),
                                           QRegularExpression::MultilineOption);
    QStringList result;
    for (auto it = method.globalMatch(block); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList names;
        // For "key: string, value?: string" the parts before the colons are "key" and " value?",
        // which become "key" and "value".
        for (const QString& parameter : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            names.append(parameter.section(QLatin1Char(':'), 0, 0).remove(QLatin1Char('?')).trimmed());
        result.append(QStringLiteral("%1(%2)").arg(m.captured(1), names.join(QLatin1String(", "))));
    }
    return result;
}

// The headings "### `<prefix>name(a, b)`" of the reference, without the prefix.
QStringList documentedSignatures(const QString& text, const QString& prefix)
{
    // The prefix is escaped so that its dot matches only a dot. As \w cannot match a dot,
    // "KJsFunctions.name()" is found only when the prefix supplies "KJsFunctions.". The captured
    // text is used as it stands, so parameters must be separated by a comma and one space.
    const QRegularExpression heading(QStringLiteral("^#{2,4} `%1(\\w+\\([^)`]*\\))`\\s*$")
                                         .arg(QRegularExpression::escape(prefix)),
                                     QRegularExpression::MultilineOption);
    QStringList result;
    for (auto it = heading.globalMatch(text); it.hasNext();)
        result.append(it.next().captured(1));
    return result;
}

// What one side has and the other lacks; empty when both hold the same.
QString difference(const QStringList& actual, const QStringList& expected, const char* actualName)
{
    const QSet<QString> a(actual.begin(), actual.end());
    const QSet<QString> e(expected.begin(), expected.end());
    QStringList extra = (a - e).values();
    QStringList missing = (e - a).values();
    // QSet has no fixed order; sorting keeps the message the same from run to run.
    extra.sort();
    missing.sort();
    QString out;
    if (!missing.isEmpty())
        out += QStringLiteral("missing from %1: %2. ").arg(QLatin1String(actualName), missing.join(QLatin1String("; ")));
    if (!extra.isEmpty())
        out += QStringLiteral("in %1 but not a slot: %2.").arg(QLatin1String(actualName), extra.join(QLatin1String("; ")));
    // Sets drop repeats, so only the counts reveal them: "f()" listed twice against a single "f()"
    // has equal sets but sizes 2 and 1.
    if (out.isEmpty() && actual.size() != expected.size())
        out = QStringLiteral("%1 names a method twice").arg(QLatin1String(actualName));
    return out;
}

} // namespace

// A method added to a page object without its declaration and reference entry,
// or one documented that the object does not have, is caught here.
class tst_PageApiSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void surface_data();
    void surface();

private:
    // Both texts are filled by initTestCase(), which Qt Test runs before any data row.
    QString m_declarations;
    QString m_reference;
};

void tst_PageApiSurface::initTestCase()
{
    m_declarations = sourceText(QStringLiteral("docs/homepageapi.d.ts"));
    m_reference = sourceText(QStringLiteral("docs/page-api.md"));
    QVERIFY2(!m_declarations.isEmpty(), "docs/homepageapi.d.ts is missing or empty");
    QVERIFY2(!m_reference.isEmpty(), "docs/page-api.md is missing or empty");
}

void tst_PageApiSurface::surface_data()
{
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QString>("declaration"); // the interface in the declarations
    QTest::addColumn<QString>("prefix");    // of the reference's headings
    // The static meta-object is enough to list slots, so no page object has to be created.
    QTest::newRow("homepageapi") << slotSignatures(KHomePageJSApi::staticMetaObject) << "HomepageApi" << "";
    QTest::newRow("KJsFunctions") << slotSignatures(KJsFunctions::staticMetaObject) << "KJsFunctions"
                                  << "KJsFunctions.";
}

void tst_PageApiSurface::surface()
{
    QFETCH(QStringList, methods);
    QFETCH(QString, declaration);
    QFETCH(QString, prefix);
    QVERIFY2(!methods.isEmpty(), "the object has no public slots");

    const QStringList declared = declaredSignatures(m_declarations, declaration);
    QVERIFY2(!declared.isEmpty(), qPrintable(QStringLiteral("no interface %1 in the declarations").arg(declaration)));
    const QString declaredDiff = difference(declared, methods, "docs/homepageapi.d.ts");
    QVERIFY2(declaredDiff.isEmpty(), qPrintable(declaredDiff));

    // No separate check for an empty list is needed: methods is known to hold something, so
    // difference() would report all of it as missing.
    const QStringList documented = documentedSignatures(m_reference, prefix);
    const QString documentedDiff = difference(documented, methods, "the headings of docs/page-api.md");
    QVERIFY2(documentedDiff.isEmpty(), qPrintable(documentedDiff));
}

HP_TEST_MAIN(tst_PageApiSurface)
#include "tst_pageapisurface.moc"
