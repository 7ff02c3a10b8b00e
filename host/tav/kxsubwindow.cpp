/*
 * Shows one document in a tab and decides from its bytes, not its suffix, whether it is HTML,
 * plain text or binary. The constructor runs load once, which sets the kind, the title and whether
 * the view can be edited; the saving, naming and drawing methods then go by that kind and by the
 * template path. Opened files are read-only, while blank documents and those made from a template
 * can be saved. Saving goes through writeContent, which either copies a source file byte for byte
 * or serialises the view.
 */
#include "tav/kxsubwindow.h"

#include "tav/kxsavefile.h"
#include "tav/kxsuiteapplications.h"

#include "kxregularfile.h"
#include "kxtextdocument.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCodec>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {
// More than anyone reads in a viewer; keeps a huge file from filling memory.
const qint64 kMaxShown = 16 * 1024 * 1024;

// The tests run from certain to doubtful: a byte order mark, control bytes, strict UTF-8, then
// Latin-1. An empty file has nothing to reject and becomes empty text.
bool isReadableText(const QByteArray& data, QString* text)
{
    // Must come before the control byte test: UTF-16 text is full of zero bytes and would be
    // called binary there.
    if (QTextCodec* bom = QTextCodec::codecForUtfText(data, nullptr)) {
        *text = bom->toUnicode(data);
        return true;
    }
    for (const char ch : data) {
        const uchar u = uchar(ch);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1b) || u == 0x7f)
            return false;
    }
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    // A sequence cut at the size limit is not a reason to call the file binary.
    if (state.invalidChars == 0 && (state.remainingChars == 0 || data.size() >= kMaxShown)) {
        *text = decoded;
        return true;
    }
    // Older 8-bit text; the C1 control range is rare in text and common in binary data.
    for (const char ch : data) {
        // A lone 0xe9 is no valid UTF-8 but passes here as é; a 0x93 makes the file binary.
        const uchar u = uchar(ch);
        if (u >= 0x80 && u < 0xa0)
            return false;
    }
    *text = QString::fromLatin1(data);
    return true;
}

bool looksLikeHtml(const QString& text)
{
    const QString head = text.left(2048).trimmed().toLower();
    return head.startsWith(QLatin1String("<!doctype html")) || head.startsWith(QLatin1String("<html"))
           || head.contains(QLatin1String("<html")) || head.contains(QLatin1String("<body"));
}

// A page of the size the suite prints on (A4, in points).
const QSizeF kPageSize(595, 842);
const qreal kPageMargin = 48;
// More text than a first page holds, for a picture of it.
const int kFirstPageChars = 16 * 1024;

int g_untitledCount = 0;

QString documentSuffixForTemplate(const QString& suffix)
{
    return KxSuiteApplications::documentSuffixForTemplate(suffix);
}

QString documentSuffixForApplication()
{
    const KxSuiteApplication* app = KxSuiteApplications::byName(QCoreApplication::applicationName());
    return app ? app->documentSuffixes.constFirst() : QStringLiteral("txt");
}
} // namespace

KxSubWindow::KxSubWindow(const QString& path, QWidget* parent) : KxSubWindow(path, Source::File, parent) {}

// The order matters: load reads m_templatePath and fills the document, so both are set before it,
// and the signal is connected only afterwards so that loading announces no caption. The stack
// takes ownership of the view, and the view that of the document.
KxSubWindow::KxSubWindow(const QString& path, Source source, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)), m_view(new QTextBrowser)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(m_view);
    m_view->setOpenLinks(false);
    if (source == Source::Template && !path.isEmpty())
        m_templatePath = path;
    else
        m_path = path;
    // The document reads its pictures itself, only from its own folder.
    m_view->setDocument(new KxTextDocument(path.isEmpty() ? QString() : QFileInfo(path).absolutePath(), m_view));
    load(path);
    m_view->document()->setModified(false);
    connect(m_view->document(), &QTextDocument::modificationChanged, this,
            [this] { emit captionChanged(caption()); });
}

KxSubWindow::~KxSubWindow() = default;

bool KxSubWindow::isTemplateFile(const QString& path)
{
    return !documentSuffixForTemplate(QFileInfo(path).suffix().toLower()).isEmpty();
}

QString KxSubWindow::filePath() const { return m_path; }
QString KxSubWindow::templatePath() const { return m_templatePath; }
QString KxSubWindow::title() const { return m_title; }
QString KxSubWindow::contentKind() const { return m_kind; }

QString KxSubWindow::caption() const
{
    return isModified() ? m_title + QLatin1Char('*') : m_title;
}

QString KxSubWindow::displayedText() const
{
    return m_view->toPlainText();
}

bool KxSubWindow::canSave() const
{
    // Stays true after a save, because neither the kind nor the template path is reset; the tab
    // can be saved again.
    return m_kind == QLatin1String("blank") || !m_templatePath.isEmpty();
}

bool KxSubWindow::isModified() const
{
    return canSave() && m_view->document()->isModified();
}

void KxSubWindow::setModified(bool modified)
{
    m_view->document()->setModified(modified);
}

QString KxSubWindow::suggestedFileName() const
{
    // A path, from opening or from the last save, wins. Otherwise letter.vrt gives Document 1.vrd,
    // a plan.sq used as a template keeps sq, and a blank document takes the suffix of the running
    // program.
    if (!m_path.isEmpty())
        return QFileInfo(m_path).fileName();
    const QString templateSuffix = QFileInfo(m_templatePath).suffix().toLower();
    QString suffix = documentSuffixForTemplate(templateSuffix);
    // A document of the user's Templates folder is its own type's pattern.
    if (suffix.isEmpty() && KxSuiteApplications::bySuffix(templateSuffix))
        suffix = templateSuffix;
    if (suffix.isEmpty())
        suffix = documentSuffixForApplication();
    return m_title + QLatin1Char('.') + suffix;
}

// Needs out open for writing and leaves committing it to the caller. After a failure out may hold
// part of the content, so it must not be committed then.
bool KxSubWindow::writeContent(QIODevice* out, QString* error) const
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto cannotWrite = [&] { return fail(tr("The file cannot be written: %1.").arg(out->errorString())); };
    // What is shown read-only is the file itself; a binary template is its bytes.
    const QString copyFrom = canSave() ? m_copyFrom : m_path;
    if (!copyFrom.isEmpty()) {
        QFile source(copyFrom);
        if (!source.open(QIODevice::ReadOnly))
            return fail(tr("%1 cannot be read: %2").arg(QDir::toNativeSeparators(copyFrom), source.errorString()));
        // Copying in pieces of 1 MiB keeps memory flat and carries over the whole file, also
        // beyond the 16 MiB the view shows.
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1024 * 1024);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                return fail(tr("%1 cannot be read: %2").arg(QDir::toNativeSeparators(copyFrom), source.errorString()));
            if (out->write(chunk) != chunk.size())
                return cannotWrite();
        }
        return true;
    }
    // The encoding named in the markup has to match the bytes written, hence utf-8 twice.
    const QByteArray content = m_kind == QLatin1String("html") ? m_view->document()->toHtml("utf-8").toUtf8()
                                                               : m_view->toPlainText().toUtf8();
    if (out->write(content) != content.size())
        return cannotWrite();
    return true;
}

bool KxSubWindow::saveAs(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!canSave())
        return fail(tr("This document is shown read-only and cannot be saved."));
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A link to the document stays a link; a file the user made read-only stays as it is.
    KxSaveFile out(target, KxSaveFile::FollowLinks | KxSaveFile::SyncFolder | KxSaveFile::RefuseReadOnly);
    if (!out.open(QIODevice::WriteOnly))
        return fail(tr("The file cannot be written: %1.").arg(out.errorString()));
    if (!writeContent(&out, error))
        return false;
    if (!out.commit())
        return fail(tr("The file cannot be written: %1.").arg(out.errorString()));

    // The tab changes only after the commit, so a failed save keeps its path, title and modified
    // mark.
    m_path = target;
    m_title = QFileInfo(target).fileName();
    // Later saves copy from the saved file, so the template may change or vanish meanwhile.
    if (!m_copyFrom.isEmpty())
        m_copyFrom = target;
    // firstPageImage draws an unmodified document from m_html; without this it would show the
    // state before the edits.
    if (m_kind == QLatin1String("html"))
        m_html = m_view->document()->toHtml("utf-8");
    m_view->document()->setModified(false);
    // The document signals only a change of its flag, so saving an unmodified document under a new
    // name needs this to show the title.
    emit captionChanged(caption());
    return true;
}

QImage KxSubWindow::firstPageImage(int height) const
{
    if (m_kind == QLatin1String("binary") || height <= 0)
        return QImage();
    std::unique_ptr<QTextDocument> page;
    if (m_kind == QLatin1String("html")) {
        // Laid out from the source, as far as the first page reaches.
        auto* document = static_cast<KxTextDocument*>(m_view->document());
        page = document->firstPage(isModified() ? document->toHtml() : m_html, kPageSize, kPageMargin);
    } else {
        page = std::make_unique<QTextDocument>();
        page->setDefaultFont(m_view->document()->defaultFont());
        page->setPlainText(m_view->toPlainText().left(kFirstPageChars));
        page->setDocumentMargin(kPageMargin);
        page->setPageSize(kPageSize);
    }

    // A height of 421 gives the scale 0.5 and a width of 297.5, rounded to 298.
    const qreal scale = height / kPageSize.height();
    QImage image(qRound(kPageSize.width() * scale), height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    page->drawContents(&painter, QRectF(QPointF(0, 0), kPageSize));
    painter.end();
    return image;
}

// Runs once, from the constructor, and expects m_templatePath to be set by then. A file that
// cannot be read, looks binary or is a template too large to edit ends in the binary branch, which
// shows just the name and size.
void KxSubWindow::load(const QString& source)
{
    const bool fromTemplate = !m_templatePath.isEmpty();
    if (source.isEmpty()) {
        m_kind = QStringLiteral("blank");
        m_title = tr("Document %1").arg(++g_untitledCount);
        // Saved as plain text, so typed as plain text.
        m_view->setAcceptRichText(false);
        m_view->setReadOnly(false);
        return;
    }
    const QFileInfo info(source);
    m_title = fromTemplate ? tr("Document %1").arg(++g_untitledCount) : info.fileName();
    QByteArray data;
    qint64 size = 0;
    QString why;
    // Never waits on what the path names (a pipe, a device).
    const bool read = KxRegularFile::read(source, kMaxShown, false, &data, &size, &why) == KxRegularFile::Read;
    if (!read)
        qCWarning(lcTavShell) << "cannot read" << source << why;

    QString text;
    // A template larger than what is shown would lose its end in an edited copy.
    const bool whole = size <= kMaxShown;
    // A text of 20 MiB is shown up to the limit when opened as a file; as a template it goes to
    // the binary branch and is saved as an unchanged copy.
    if (read && isReadableText(data, &text) && (whole || !fromTemplate)) {
        if (looksLikeHtml(text)) {
            m_kind = QStringLiteral("html");
            m_html = text;
            m_view->setHtml(text);
        } else {
            m_kind = QStringLiteral("text");
            m_view->setAcceptRichText(false);
            m_view->setPlainText(text);
        }
        m_view->setReadOnly(!fromTemplate);
        return;
    }
    m_kind = QStringLiteral("binary");
    if (fromTemplate)
        m_copyFrom = source;
    // One call with three arguments fills the markers together, so a %2 in the file name stays
    // text.
    m_view->setPlainText(tr("%1\n%2 (%3 bytes)")
                             .arg(info.fileName(), QLocale().formattedDataSize(info.size()),
                                  QString::number(info.size())));
}

void KxSubWindow::setPrintPreview(bool preview)
{
    if (preview == m_inPreview)
        return;
    m_inPreview = preview;
    if (preview) {
        // The preview is built on first use and then kept; updatePreview makes it ask for the
        // pages again, so edits made since appear.
        if (!m_preview) {
            m_preview = new QPrintPreviewWidget;
            connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
                    [this](QPrinter* printer) { m_view->document()->print(printer); });
            m_stack->addWidget(m_preview);
        }
        m_preview->updatePreview();
        m_stack->setCurrentWidget(m_preview);
    } else {
        m_stack->setCurrentWidget(m_view);
    }
}

bool KxSubWindow::isInPrintPreview() const
{
    return m_inPreview;
}
