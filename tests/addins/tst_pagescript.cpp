#include "hptest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebFrame>
#include <QWebPage>

namespace {
// A script literal of an array holding the text.
QString literal(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
}
} // namespace

// The installed page script's readers of the page API's answers, run in the
// page's own engine.
class tst_PageScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseTextArray_data();
    void parseTextArray();
    void parseList_data();
    void parseList();
    void humanSize_data();
    void humanSize();

private:
    QString run(const QString& expression);

    QWebPage m_page;
};

void tst_PageScript::initTestCase()
{
    const QByteArray script = hptest::readFile(hptest::stagedAppDir() + QStringLiteral("/addins/homepage/local.js"));
    QVERIFY2(!script.isEmpty(), "no staged local.js");
    m_page.mainFrame()->setHtml(QStringLiteral("<html lang='en'><body class='online'></body></html>"));
    m_page.mainFrame()->evaluateJavaScript(QString::fromUtf8(script));
    QCOMPARE(run(QStringLiteral("typeof HP.parseTextArray")), QStringLiteral("\"function\""));
}

// The expression's value as JSON, or "throw" when it throws.
QString tst_PageScript::run(const QString& expression)
{
    return m_page.mainFrame()
        ->evaluateJavaScript(QStringLiteral("(function(){ try { return JSON.stringify(%1); } catch (e) { return 'throw'; } })()")
                                 .arg(expression))
        .toString();
}

void tst_PageScript::parseTextArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("one-word") << "['ok']" << "[\"ok\"]";
    QTest::newRow("folder-and-space") << "['ok','/home/a b/t','123']" << "[\"ok\",\"/home/a b/t\",\"123\"]";
    QTest::newRow("blank-after-comma") << "['value', '1700000000']" << "[\"value\",\"1700000000\"]";
    QTest::newRow("empty") << "[]" << "[]";
    QTest::newRow("empty-values") << "['','']" << "[\"\",\"\"]";
    QTest::newRow("escaped-quote") << "['it\\'s', '1']" << "[\"it's\",\"1\"]";
    QTest::newRow("escapes") << "['a\\\\b\\r\\n']" << "[\"a\\\\b\\r\\n\"]";
    QTest::newRow("other-backslash-kept") << "['C:\\temp']" << "[\"C:\\\\temp\"]";
    // Line ends to the script engine: the plugin writes them as escapes.
    QTest::newRow("line-separators") << "['a\\u2028b\\u2029c']" << QString::fromUtf16(u"[\"a\u2028b\u2029c\"]");
    QTest::newRow("other-u-escape-kept") << "['\\u0041']" << "[\"\\\\u0041\"]";
    // A folder name with a quote that nothing escaped.
    QTest::newRow("bare-quote-in-path") << "['/tmp/it's mine','42']" << "[\"/tmp/it's mine\",\"42\"]";
    QTest::newRow("user-info") << "['ok','true','k1','{\"name\":\"Ann O\\'Hara\"}']"
                               << "[\"ok\",\"true\",\"k1\",\"{\\\"name\\\":\\\"Ann O'Hara\\\"}\"]";
    QTest::newRow("unterminated") << "['ok'" << "null";
    QTest::newRow("unquoted") << "[ok]" << "null";
    QTest::newRow("trailing-text") << "['ok'] x" << "null";
    QTest::newRow("not-text") << "" << "null";
}

void tst_PageScript::parseTextArray()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QCOMPARE(run(QStringLiteral("HP.parseTextArray(%1[0])").arg(literal(text))), parsed);
}

void tst_PageScript::parseList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wdids");
    QTest::newRow("nothing-running") << "" << "[]";
    QTest::newRow("empty-list") << "[]" << "[]";
    QTest::newRow("two") << "[{\"wdid\":12,\"name\":\"/t/c/b.vrt\",\"percent\":\"5\"},{\"wdid\":11,\"name\":\"/t/a.vrt\",\"percent\":\"40\"}]"
                         << "[12,11]";
    QTest::newRow("display-entry") << "[{\"wdid\":7,\"name\":\"/t/x.dot\",\"percent\":\"100\", \"deleted\":\"1\"}]" << "[7]";
    // A path with an unescaped quote makes no list; nothing is evaluated.
    QTest::newRow("broken") << "[{\"wdid\":7,\"name\":\"/t/\"x.dot\"}]" << "[]";
    QTest::newRow("script") << "alert(1)" << "[]";
    QTest::newRow("entries-without-name") << "[{\"wdid\":1},{\"wdid\":2,\"name\":\"/a\"},3]" << "[2]";
    QTest::newRow("not-a-list") << "{\"wdid\":1,\"name\":\"/a\"}" << "[]";
}

void tst_PageScript::parseList()
{
    QFETCH(QString, text);
    QFETCH(QString, wdids);
    QCOMPARE(run(QStringLiteral("HP.parseList(%1[0]).map(function(e){return e.wdid;})").arg(literal(text))), wdids);
}

void tst_PageScript::humanSize_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "'0'" << "0 B";
    QTest::newRow("bytes") << "'1023'" << "1023 B";
    QTest::newRow("kilobytes") << "'1536'" << "1.5 KB";
    QTest::newRow("gigabytes") << "'85899345920'" << "80 GB";
    QTest::newRow("terabytes") << "'2199023255552'" << "2.0 TB";
    QTest::newRow("not-a-number") << "'x'" << "—";
}

void tst_PageScript::humanSize()
{
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    QCOMPARE(run(QStringLiteral("HP.humanSize(%1)").arg(bytes)), QStringLiteral("\"%1\"").arg(text));
}

HP_TEST_MAIN(tst_PageScript)
#include "tst_pagescript.moc"
