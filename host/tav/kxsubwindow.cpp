#include "tav/kxsubwindow.h"

#include "tavlog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCodec>
#include <QVBoxLayout>

namespace {
// More than anyone reads in a viewer; keeps a huge file from filling memory.
const qint64 kMaxShown = 16 * 1024 * 1024;

bool isReadableText(const QByteArray& data, QString* text)
{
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

int g_blankCount = 0;
} // namespace

KxSubWindow::KxSubWindow(const QString& path, QWidget* parent)
    : QWidget(parent), m_path(path), m_stack(new QStackedWidget(this)), m_view(new QTextBrowser)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(m_view);
    m_view->setOpenLinks(false);
    load();
}

KxSubWindow::~KxSubWindow() = default;

QString KxSubWindow::filePath() const { return m_path; }
QString KxSubWindow::title() const { return m_title; }
QString KxSubWindow::contentKind() const { return m_kind; }

QString KxSubWindow::displayedText() const
{
    return m_view->toPlainText();
}

void KxSubWindow::load()
{
    if (m_path.isEmpty()) {
        m_kind = QStringLiteral("blank");
        m_title = tr("Document %1").arg(++g_blankCount);
        m_view->setReadOnly(false);
        return;
    }
    const QFileInfo info(m_path);
    m_title = info.fileName();
    QFile file(m_path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.read(kMaxShown);
    else
        qCWarning(lcTavShell) << "cannot read" << m_path << file.errorString();

    QString text;
    if (file.isOpen() && isReadableText(data, &text)) {
        if (looksLikeHtml(text)) {
            m_kind = QStringLiteral("html");
            m_view->setSearchPaths({info.absolutePath()});
            m_view->setHtml(text);
        } else {
            m_kind = QStringLiteral("text");
            m_view->setPlainText(text);
        }
        return;
    }
    m_kind = QStringLiteral("binary");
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
