/*
 * Holds Qt's .ts translation files against the present sources. A manifest gives the path of each
 * catalogue and the lupdate arguments for it, and catalogue_data turns them into one row per file.
 * The test lets lupdate update a temporary copy, reads that copy with readCatalogue, and compares
 * source and translation message by message with placeholders and hasMnemonic. Faults in messages
 * are gathered and reported together, while a failed tool run or an unreadable file ends the row
 * at once.
 */
#include "hptest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

struct Message
{
    QString context;
    QString source;
    QString comment;
    QStringList translations; // one per plural form
    QString type;             // "unfinished", "vanished", "obsolete" or empty

    // Names the message in reports, for example: Menu: "&Open" (verb).
    QString where() const
    {
        QString text = context + QStringLiteral(": \"") + source + QLatin1Char('"');
        if (!comment.isEmpty())
            text += QStringLiteral(" (") + comment + QLatin1Char(')');
        return text;
    }
};

// Check error before the rest: after a syntax error, messages holds what was read up to that
// point.
struct Catalogue
{
    QString language;
    QList<Message> messages;
    QString error;
};

Catalogue readCatalogue(const QString& path)
{
    Catalogue c;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        c.error = file.errorString();
        return c;
    }
    QXmlStreamReader xml(&file);
    // A context names itself once, ahead of its messages, so the name is kept here and copied into
    // those that follow.
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("TS")) {
            c.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts afresh, or a message without a comment would inherit that of the one before.
            m = Message();
            m.context = context;
        } else if (name == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            m.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural translations hold one numerusform each.
            QString text;
            // Runs to the closing tag of the translation. readElementText() consumes a numerusform
            // whole, so text gathers just what lies outside such forms. atEnd() also turns true on
            // a syntax error, which keeps a cut-off file from looping forever.
            while (!(xml.isEndElement() && xml.name() == QLatin1String("translation")) && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    m.translations << xml.readElementText();
            }
            // An empty translation becomes one empty string. With an empty list, the search for
            // empty forms in catalogue() would find nothing and the message would pass.
            if (m.translations.isEmpty())
                m.translations << text;
            c.messages << m;
        }
    }
    if (xml.hasError())
        c.error = xml.errorString();
    return c;
}

// The %1 ... %n placeholders of a text, sorted; "%n" counts as one.
QStringList placeholders(const QString& text)
{
    // "%L1" differs from "%1" only in number formatting, so the L is dropped. Sorting makes "%2 of
    // %1" equal to "%1 of %2", while a repeated placeholder still counts twice.
    static const QRegularExpression re(QStringLiteral("%(?:L?\\d+|n)"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(0).remove(QLatin1Char('L'));
    found.sort();
    return found;
}

// A mnemonic: "&" before a character other than "&" or a space.
bool hasMnemonic(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("&[^& ]"));
    // "&&" is a literal ampersand and is taken out first: "Save && Exit" has no mnemonic, "R&&D
    // &Lab" has one. The replacement works on a copy because replace() changes the string itself.
    return re.match(QString(text).replace(QLatin1String("&&"), QString())).hasMatch();
}

} // namespace

class tst_Catalogues : public QObject
{
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
};

void tst_Catalogues::catalogue_data()
{
    QTest::addColumn<QString>("ts");
    QTest::addColumn<QStringList>("lupdate");

    QFile manifest(QStringLiteral(HP_CATALOGUE_MANIFEST));
    QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName() + QLatin1String(": ") + manifest.errorString()));
    // Malformed JSON gives an empty array too, so the next check covers it.
    const QJsonArray entries = QJsonDocument::fromJson(manifest.readAll()).array();
    QVERIFY2(!entries.isEmpty(), "the manifest names no catalogue");
    for (const QJsonValue& v : entries) {
        const QJsonObject o = v.toObject();
        const QString ts = o.value(QLatin1String("ts")).toString();
        QStringList args;
        for (const QJsonValue& a : o.value(QLatin1String("lupdate")).toArray())
            args << a.toString();
        // For example, "app_pt_BR.ts" gives the row "app-pt-br".
        const QString tag = QFileInfo(ts).completeBaseName().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        QTest::newRow(qPrintable(tag)) << ts << args;
    }
}

// The catalogue as the sources make it now: what lupdate leaves unfinished
// is a text that shows in English, and a translation that lost a
// placeholder or the mnemonic breaks the text it stands for.
void tst_Catalogues::catalogue()
{
    QFETCH(QString, ts);
    QFETCH(QStringList, lupdate);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // lupdate rewrites its file in place; the copy keeps the catalogue in the source tree
    // unchanged.
    const QString copy = dir.filePath(QFileInfo(ts).fileName());
    QVERIFY2(QFile::copy(ts, copy), qPrintable(ts));
    QProcess p;
    p.start(QStringLiteral(HP_LUPDATE), lupdate + QStringList{QStringLiteral("-ts"), copy});
    // Also false when the program could not be started.
    QVERIFY2(p.waitForFinished(120000), "lupdate did not finish");
    // Both channels count, and output fails the row even with exit code 0, so the manifest's
    // arguments must keep lupdate quiet.
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    QVERIFY2(p.exitCode() == 0, qPrintable(output));
    // A text lupdate cannot read (tr() without a class, a context that is not literal) is never translated.
    QVERIFY2(output.isEmpty(), qPrintable(QStringLiteral("lupdate complained:\n") + output));

    const Catalogue c = readCatalogue(copy);
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QVERIFY2(!c.messages.isEmpty(), "no texts");
    // From the first underscore on: "app_zh_CN" gives "zh_CN". A file named for "de" may declare
    // "de_DE"; the underscore in the check below keeps a longer code that merely begins with "de"
    // from matching.
    const QString language = QFileInfo(ts).completeBaseName().section(QLatin1Char('_'), 1);
    QVERIFY2(c.language == language || c.language.startsWith(language + QLatin1Char('_')),
             qPrintable(QStringLiteral("the file is named %1, its language is %2").arg(language, c.language)));

    QStringList problems;
    for (const Message& m : c.messages) {
        const bool empty = std::any_of(m.translations.cbegin(), m.translations.cend(),
                                       [](const QString& t) { return t.isEmpty(); });
        // One empty plural form is enough, and a vanished or obsolete entry is reported too. The
        // comparisons are then skipped, so the message is not listed twice.
        if (!m.type.isEmpty() || empty) {
            problems << QStringLiteral("untranslated: ") + m.where();
            continue;
        }
        // Plural forms are checked singly: with "%n file(s)" as the source, the form for one file
        // must contain %n as well.
        for (const QString& t : m.translations) {
            if (placeholders(t) != placeholders(m.source))
                problems << QStringLiteral("placeholders differ: %1 -> \"%2\"").arg(m.where(), t);
            if (hasMnemonic(m.source) != hasMnemonic(t))
                problems << QStringLiteral("mnemonic lost or added: %1 -> \"%2\"").arg(m.where(), t);
        }
    }
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("%1 (after: cmake --build build --target update_translations):\n%2")
                            .arg(QFileInfo(ts).fileName(), problems.join(QLatin1Char('\n')))));
}

HP_TEST_MAIN(tst_Catalogues)
#include "tst_catalogues.moc"
