/*
 * Lets a rich text document load pictures and style sheets only from data addresses and from files
 * inside its own folder, within a budget of bytes. Qt asks loadResource for a name, and the
 * answer, also a refusal, is kept in Resources. firstPage lays out copies that share the same
 * Resources, so a picture loaded for the view is not decoded again for the page and both draw on
 * one budget. An empty folder permits no files.
 */
#include "kxtextdocument.h"

#include "kxregularfile.h"
#include "tavlog.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace {
// Characters of the source laid out for a first page at the start; doubled until a page is full.
constexpr int FirstPageStep = 4096;

// The added slash keeps /home/ab/x from counting as inside /home/a; the root folder already ends
// in one.
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The payload of a data: address; false when it is not one.
bool decodeDataUrl(const QUrl& url, QByteArray* payload)
{
    const QString text = url.path(QUrl::FullyEncoded);
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
    *payload = text.leftRef(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                   ? QByteArray::fromBase64(data)
                   : data;
    return true;
}

QPixmap missingPicture()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x9a, 0x9a, 0x9a));
    painter.drawRect(0, 0, 15, 15);
    painter.drawLine(3, 3, 12, 12);
    painter.drawLine(12, 3, 3, 12);
    return pixmap;
}
} // namespace

// What a document and its copies for drawing have loaded, and may still load.
struct KxTextDocument::Resources
{
    QString folder;
    QHash<QString, QVariant> loaded;
    qint64 bytesRead = 0;
    qint64 bytesDecoded = 0;
    QPixmap missing;

    // The grey picture is drawn once and shared by all refusals. Keeping it under the key also
    // means that the name is neither tried nor logged again.
    QVariant refuse(const QString& key, const QString& why)
    {
        qCWarning(lcTavShell).noquote() << "document picture not shown:" << key << "-" << why;
        if (missing.isNull())
            missing = missingPicture();
        // Never null: Qt's own drawing would then read the name from disk itself.
        loaded.insert(key, missing);
        return missing;
    }
};

KxTextDocument::KxTextDocument(const QString& folder, QObject* parent)
    : KxTextDocument(std::make_shared<Resources>(), parent)
{
    m_resources->folder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

KxTextDocument::KxTextDocument(std::shared_ptr<Resources> resources, QObject* parent)
    : QTextDocument(parent), m_resources(std::move(resources))
{
}

KxTextDocument::~KxTextDocument() = default;

QString KxTextDocument::permittedFile(const QString& folder, const QUrl& name)
{
    if (folder.isEmpty())
        return QString();
    QUrl url = name;
    if (url.isRelative())
        url = QUrl::fromLocalFile(folder + QLatin1Char('/')).resolved(name);
    if (!url.isLocalFile() || !url.host().isEmpty())
        return QString();
    // Both sides are canonical, so a link or .. that leads out of the folder is refused. A file
    // that does not exist has an empty canonical path and is refused too.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonicalFolder.isEmpty() || file.isEmpty() || !isInside(file, canonicalFolder))
        return QString();
    // The folder test alone would allow these to a document that lies in the root folder or in one
    // of these trees.
    for (const char* system : {"/proc", "/sys"}) {
        const QString root = QLatin1String(system);
        if (file == root || isInside(file, root))
            return QString();
    }
    return file;
}

QVariant KxTextDocument::loadResource(int type, const QUrl& name)
{
    if (type != ImageResource && type != StyleSheetResource)
        return QVariant();
    Resources& r = *m_resources;
    const bool isData = name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    const QString file = isData ? QString() : permittedFile(r.folder, name);
    // Files are keyed by canonical path, so two spellings share one entry. The prefix keeps a name
    // used as picture and as style sheet apart, since one is stored as a pixmap and the other as
    // bytes.
    const QString key = (type == ImageResource ? QLatin1String("image:") : QLatin1String("style:"))
                        + (isData ? name.toString() : file.isEmpty() ? name.toString() : file);
    const auto found = r.loaded.constFind(key);
    if (found != r.loaded.constEnd())
        return found.value();
    const auto refuse = [&](const QString& why) {
        if (type == ImageResource)
            return r.refuse(key, why);
        qCWarning(lcTavShell).noquote() << "document style sheet not read:" << key << "-" << why;
        r.loaded.insert(key, QVariant());
        return QVariant();
    };

    const qint64 allowed = qMin(MaxResourceBytes, MaxDocumentBytes - r.bytesRead);
    QByteArray bytes;
    if (isData) {
        if (!decodeDataUrl(name, &bytes))
            return refuse(QStringLiteral("not a data address"));
        if (bytes.size() > allowed)
            return refuse(QStringLiteral("too large"));
    } else {
        if (file.isEmpty())
            return refuse(QStringLiteral("not a file of the document"));
        QString why;
        const KxRegularFile::Result read = KxRegularFile::read(file, allowed, true, &bytes, nullptr, &why);
        if (read == KxRegularFile::TooLarge)
            return refuse(QStringLiteral("too large"));
        if (read != KxRegularFile::Read)
            return refuse(why);
    }
    // Counted before decoding, so data that turns out not to be a picture still uses up the
    // budget.
    r.bytesRead += bytes.size();

    if (type == StyleSheetResource) {
        r.loaded.insert(key, bytes);
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return refuse(QStringLiteral("not a picture"));
    // Decoded pixels are what a small file can claim by the gigabyte.
    const qint64 decoded = qint64(size.width()) * size.height() * 4;
    // Tested before read decodes the pixels. 50000 × 50000 × 4 is 10000000000 bytes, more than an
    // int holds, hence the qint64 in the product.
    if (decoded > MaxDocumentBytes - r.bytesDecoded)
        return refuse(QStringLiteral("%1×%2 pixels are more than the document may hold").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(reader.errorString());
    r.bytesDecoded += decoded;
    const QVariant pixmap = QPixmap::fromImage(std::move(image));
    r.loaded.insert(key, pixmap);
    return pixmap;
}

std::unique_ptr<KxTextDocument> KxTextDocument::firstPage(const QString& html, const QSizeF& pageSize, qreal margin)
{
    std::unique_ptr<KxTextDocument> page;
    // Lays out 4096, 8192, 16384 characters and so on until a second page appears, which shows
    // that the first is full; a short source is laid out whole.
    for (int length = FirstPageStep;; length *= 2) {
        page.reset(new KxTextDocument(m_resources, nullptr));
        page->setDefaultFont(defaultFont());
        page->setDocumentMargin(margin);
        page->setPageSize(pageSize);
        if (length >= html.size()) {
            page->setHtml(html);
            return page;
        }
        // Cut after a tag where one ends nearby; the parser closes what is left open.
        int cut = html.lastIndexOf(QLatin1Char('>'), length - 1) + 1;
        // At length 4096 a tag ending at index 4000 gives the cut 4001, which stays; one at 2000
        // gives 2001, below 3072, so the cut becomes 4096. No tag gives 0 and ends the same way.
        if (cut < length - 1024)
            cut = length;
        page->setHtml(html.left(cut));
        if (page->pageCount() > 1)
            return page;
    }
}
