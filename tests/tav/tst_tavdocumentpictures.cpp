/*
 * Opens HTML documents whose pictures point at devices, pipes, links, outside files, oversized
 * files or good ones, and checks which of them are shown. onlyItsOwnPictures sets up the files its
 * row names, writes the document beside them, opens and draws it in a KxSubWindow, then compares
 * the loaded resources, the red in the drawn page, the warnings and the peak memory with what the
 * row expects. The other tests open a pipe as the document and take the first page of a very long
 * one. init makes a fresh folder for each row.
 */
#include "hptest.h"

#include "tav/kxsubwindow.h"

#include "tav/kxtextdocument.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// onlyItsOwnPictures takes a pixmap of this size as the real picture and another size as refused.
const QSize kPictureSize(40, 30);

// A red picture of kPictureSize, with padding bytes after its end that a
// decoder never reads: only a size check refuses it.
QByteArray picture(qint64 paddedTo = 0)
{
    QImage image(kPictureSize, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Without an argument nothing is added; picture(17 << 20) comes out at exactly 17,825,792
    // bytes and still decodes to 40×30.
    if (paddedTo > png.size())
        png.append(QByteArray(int(paddedTo - png.size()), '\0'));
    return png;
}

// The checksum PNG puts after each chunk: it starts from all ones and is inverted at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // One pass per bit: when the low bit is 1, 0u - 1 is all ones and lets the polynomial
        // through; when it is 0, the mask is 0 and crc is just shifted.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header, checksum and all, claims 30000×30000 pixels.
QByteArray bomb()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Width and height are the first fields of IHDR, at bytes 16 and 20.
    const quint32 side = qToBigEndian(quint32(30000));
    // 30000 is 0x7530, so the four bytes written are 00 00 75 30. Replacing four bytes by four
    // leaves the later offsets where they were.
    png.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
    png.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
    // The checksum covers the chunk's type and its 13 data bytes, bytes 12 to 28, and is stored at
    // 29. Left as it was, it would let a decoder refuse the file as damaged, and the claimed size
    // would go untested.
    const quint32 crc = qToBigEndian(crc32(png.mid(12, 17)));
    png.replace(29, 4, reinterpret_cast<const char*>(&crc), 4);
    return png;
}

bool hasRed(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}
} // namespace

class tst_TavDocumentPictures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyItsOwnPictures_data();
    void onlyItsOwnPictures();
    void documentThatIsAPipe();
    void firstPageOfALongDocument_data();
    void firstPageOfALongDocument();

private:
    // A subfolder of m_dir, so that a file placed directly in m_dir is outside the document's
    // folder but is still removed with it.
    QString docFolder() const { return m_dir->filePath(QStringLiteral("doc")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TavDocumentPictures::init()
{
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/pictures-XXXXXX"));
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(docFolder()));
}

void tst_TavDocumentPictures::cleanup()
{
    m_dir.reset();
}

void tst_TavDocumentPictures::onlyItsOwnPictures_data()
{
    QTest::addColumn<QStringList>("sources");  // the <img src> of each picture, in order
    QTest::addColumn<QString>("fixture");      // what the row puts on disk
    QTest::addColumn<QString>("name");         // "report.html", or a template
    QTest::addColumn<QList<bool>>("shown");

    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(picture().toBase64());
    // At 15 MiB each, four of these come to 60 MiB and the fifth would make 75.
    const QStringList five {"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
    QTest::newRow("dev-zero") << QStringList {"/dev/zero"} << "" << "report.html" << QList<bool> {false};
    // This row and the next spell the path of the same device differently, which a plain
    // comparison of names would miss.
    QTest::newRow("dev-dot-zero") << QStringList {"/dev/./zero"} << "" << "report.html" << QList<bool> {false};
    QTest::newRow("dev-double-slash") << QStringList {"/dev//zero"} << "" << "report.html" << QList<bool> {false};
    QTest::newRow("dev-zero-file-address") << QStringList {"file:///dev/zero"} << "" << "report.html"
                                           << QList<bool> {false};
    // One address three times: three pictures are refused, but a single warning is expected.
    QTest::newRow("dev-zero-in-template") << QStringList {"/dev/zero", "/dev/zero", "/dev/zero"} << ""
                                          << "report.vrt" << QList<bool> {false, false, false};
    QTest::newRow("fifo-beside") << QStringList {"pipe.png"} << "fifo" << "report.html" << QList<bool> {false};
    QTest::newRow("proc-self-mem") << QStringList {"/proc/self/mem"} << "" << "report.html" << QList<bool> {false};
    QTest::newRow("link-to-passwd") << QStringList {"passwd.png"} << "link-passwd" << "report.html"
                                    << QList<bool> {false};
    QTest::newRow("link-to-outside-picture") << QStringList {"elsewhere.png"} << "link-outside" << "report.html"
                                             << QList<bool> {false};
    QTest::newRow("parent-folder") << QStringList {"../outside.png"} << "outside" << "report.html"
                                   << QList<bool> {false};
    QTest::newRow("17-mib") << QStringList {"big.png"} << "17mib" << "report.html" << QList<bool> {false};
    // 64 MiB for the whole document: the fifth does not fit.
    QTest::newRow("five-15-mib") << five << "5x15mib" << "report.html" << QList<bool> {true, true, true, true, false};
    QTest::newRow("decodes-to-30000-square") << QStringList {"bomb.png"} << "bomb" << "report.html"
                                             << QList<bool> {false};
    QTest::newRow("network") << QStringList {"http://127.0.0.1:9/x.png"} << "" << "report.html" << QList<bool> {false};
    // From here on the pictures must appear, so refusing everything would not pass.
    QTest::newRow("good-beside") << QStringList {"good.png"} << "good" << "report.html" << QList<bool> {true};
    QTest::newRow("good-below") << QStringList {"pictures/good.png"} << "good-below" << "report.html"
                                << QList<bool> {true};
    QTest::newRow("good-in-template") << QStringList {"good.png"} << "good" << "report.vrt" << QList<bool> {true};
    QTest::newRow("data-address") << QStringList {data} << "" << "report.html" << QList<bool> {true};
}

void tst_TavDocumentPictures::onlyItsOwnPictures()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(QList<bool>, shown);
    const QString folder = docFolder();
    const auto in = [&](const QString& file) { return folder + QLatin1Char('/') + file; };
    if (fixture == QLatin1String("fifo")) {
        // No process opens the other end, so a plain blocking open for reading would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(in(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    } else if (fixture == QLatin1String("link-passwd")) {
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), in(QStringLiteral("passwd.png"))));
    } else if (fixture == QLatin1String("link-outside") || fixture == QLatin1String("outside")) {
        QVERIFY(hptest::writeFile(m_dir->filePath(QStringLiteral("outside.png")), picture()));
        if (fixture == QLatin1String("link-outside"))
            QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("outside.png")), in(QStringLiteral("elsewhere.png"))));
    } else if (fixture == QLatin1String("17mib")) {
        QVERIFY(hptest::writeFile(in(QStringLiteral("big.png")), picture(17 << 20)));
    } else if (fixture == QLatin1String("5x15mib")) {
        for (const QString& source : sources)
            QVERIFY(hptest::writeFile(in(source), picture(15 << 20)));
    } else if (fixture == QLatin1String("bomb")) {
        QVERIFY(hptest::writeFile(in(QStringLiteral("bomb.png")), bomb()));
    } else if (fixture == QLatin1String("good")) {
        QVERIFY(hptest::writeFile(in(QStringLiteral("good.png")), picture()));
    } else if (fixture == QLatin1String("good-below")) {
        QVERIFY(hptest::writeFile(in(QStringLiteral("pictures/good.png")), picture()));
    }
    QByteArray html = "<html><body><p>Pictures:</p>";
    for (const QString& source : sources)
        html += "<img src=\"" + source.toUtf8() + "\">";
    html += "</body></html>";
    const QString document = in(name);
    QVERIFY(hptest::writeFile(document, html));

    // One line in the log for each picture refused, however often it is drawn.
    QSet<QString> refused;
    // sources and shown run in parallel, one entry for each picture. The set drops repeated
    // addresses.
    for (int i = 0; i < sources.size(); ++i) {
        if (!shown.at(i))
            refused << sources.at(i);
    }
    // Each call expects one more matching warning, and the test fails if one of them never comes.
    for (int i = 0; i < refused.size(); ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^document picture not shown: ")));
    // The baseline is taken after the fixtures are written, and the peak is reset next, so the
    // growth measured is that of opening and drawing.
    const qint64 before = hptest::processStatusKiB("VmRSS:");
    QVERIFY(hptest::resetPeakMemory());
    const bool asTemplate = name.endsWith(QLatin1String(".vrt"));
    KxSubWindow doc(document, asTemplate ? KxSubWindow::Source::Template : KxSubWindow::Source::File);
    QCOMPARE(doc.contentKind(), QStringLiteral("html"));
    auto* view = doc.findChild<QTextBrowser*>();
    QVERIFY(view);
    view->resize(600, 400);
    // Painting the view and then the first page draws the pictures twice, while the warnings
    // expected above stay at one for each address.
    view->grab();
    const QImage page = doc.firstPageImage(256);
    const qint64 growthKiB = hptest::processStatusKiB("VmHWM:") - before;

    QList<bool> actual;
    for (const QString& source : sources) {
        // Refused or not, the address must yield a pixmap; its size tells the real picture from
        // the mark for a missing one.
        const QVariant resource = view->document()->resource(QTextDocument::ImageResource, QUrl(source));
        const QPixmap pixmap = qvariant_cast<QPixmap>(resource);
        QVERIFY2(!pixmap.isNull(), "a refused picture must show as missing, not be read by name");
        actual << (pixmap.size() == kPictureSize);
    }
    QCOMPARE(actual, shown);
    // The drawn page is a second witness: red shows up when at least one picture was let in.
    QCOMPARE(hasRed(page), shown.contains(true));
    // The bound is 64 MiB. Decoding the 30000×30000 picture at four bytes a pixel would take 3.6
    // billion bytes.
    QVERIFY2(growthKiB < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growthKiB)));
}

// Opening never waits on a pipe that no one writes to.
void tst_TavDocumentPictures::documentThatIsAPipe()
{
    const QString pipe = docFolder() + QStringLiteral("/letter.html");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot read .*not a regular file")));
    KxSubWindow doc(pipe);
    // The .html name does not count here: a document that could not be read ends up as binary.
    QCOMPARE(doc.contentKind(), QStringLiteral("binary"));
}

void tst_TavDocumentPictures::firstPageOfALongDocument_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("paragraphs") << "paragraphs";
    // A table is one element from start to end, so a short page has to stop inside it.
    QTest::newRow("one-long-table") << "table";
}

// A first page of a 2 MiB document holds a page and a little more of it,
// not the whole document, and still shows its start.
void tst_TavDocumentPictures::firstPageOfALongDocument()
{
    QFETCH(QString, shape);
    // The heading is red so that hasRed can find it in the picture of the first page.
    QString html = QStringLiteral("<html><body><h1 style=\"color:#ff0000\">Annual report</h1>");
    const QString line = QStringLiteral("Revenue rose in every region and every quarter of the year. ");
    const bool table = shape == QLatin1String("table");
    if (table)
        html += QStringLiteral("<table>");
    // Grows to at least 2,097,152 characters; the text is plain ASCII, so the file written below
    // has as many bytes.
    while (html.size() < (2 << 20))
        html += table ? QStringLiteral("<tr><td>") + line + QStringLiteral("</td></tr>") : QStringLiteral("<p>") + line + QStringLiteral("</p>");
    html += table ? QStringLiteral("</table></body></html>") : QStringLiteral("</body></html>");

    KxTextDocument document(docFolder());
    document.setHtml(html);
    const std::unique_ptr<KxTextDocument> page = document.firstPage(html, QSizeF(595, 842), 48);
    QVERIFY2(page->characterCount() < 64 * 1024, qPrintable(QString::number(page->characterCount())));
    QVERIFY(page->pageCount() >= 1);
    QVERIFY(page->toPlainText().startsWith(QStringLiteral("Annual report")));

    QVERIFY(hptest::writeFile(docFolder() + QStringLiteral("/report.html"), html.toUtf8()));
    KxSubWindow doc(docFolder() + QStringLiteral("/report.html"));
    QVERIFY2(hasRed(doc.firstPageImage(256)), "the heading is not on the first page");
}

HP_TEST_MAIN(tst_TavDocumentPictures)
#include "tst_tavdocumentpictures.moc"
