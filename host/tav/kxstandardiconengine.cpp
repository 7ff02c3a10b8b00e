#include "kxstandardiconengine.h"

#include <QApplication>
#include <QPainter>

KxStandardIconEngine::KxStandardIconEngine(QStyle* style, QStyle::StandardPixmap pixmap, QVector<File> files)
    : m_style(style)
    , m_pixmap(pixmap)
    , m_files(std::move(files))
    , m_fileIcons(m_files.size())
{
}

int KxStandardIconEngine::fileFor(const QVector<File>& files, const QSize& size)
{
    const qint64 wanted = qint64(size.width()) * size.height();
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < files.size(); ++i) {
        const qint64 area = qint64(files[i].size.width()) * files[i].size.height();
        const bool large = area >= wanted;
        const bool bestLarge = bestArea >= wanted;
        if (best < 0 || (large && (!bestLarge || area < bestArea)) || (!large && !bestLarge && area > bestArea)) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

const QIcon& KxStandardIconEngine::iconFor(const QSize& size)
{
    const int i = fileFor(m_files, size);
    if (i >= 0) {
        if (m_fileIcons[i].isNull())
            m_fileIcons[i].addFile(m_files[i].path, m_files[i].size);
        return m_fileIcons[i];
    }
    if (m_whole.isNull()) {
        QStyle* style = m_style ? m_style.data() : QApplication::style();
        if (style)
            m_whole = style->standardIcon(m_pixmap);
    }
    return m_whole;
}

void KxStandardIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // As the style's icons paint: their pixmap for the rectangle, drawn into it.
    const bool scaled = QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps) && painter->device();
    const QSize size = rect.size() * (scaled ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(rect, iconFor(size).pixmap(size, mode, state));
}

QPixmap KxStandardIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return iconFor(size).pixmap(size, mode, state);
}

QSize KxStandardIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return iconFor(size).actualSize(size, mode, state);
}

QList<QSize> KxStandardIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const
{
    if (m_files.isEmpty())
        return const_cast<KxStandardIconEngine*>(this)->iconFor(QSize()).availableSizes(mode, state);
    QList<QSize> sizes;
    if (mode == QIcon::Normal && state == QIcon::Off) {
        for (const File& f : m_files)
            sizes << f.size;
    }
    return sizes;
}

QIconEngine* KxStandardIconEngine::clone() const
{
    auto* copy = new KxStandardIconEngine(m_style, m_pixmap, m_files);
    copy->m_fileIcons = m_fileIcons;
    copy->m_whole = m_whole;
    return copy;
}

QString KxStandardIconEngine::key() const
{
    return QStringLiteral("KxStandardIconEngine");
}

void KxStandardIconEngine::virtual_hook(int id, void* data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        auto* arg = static_cast<QIconEngine::AvailableSizesArgument*>(data);
        arg->sizes = availableSizes(arg->mode, arg->state);
        break;
    }
    case QIconEngine::IsNullHook:
        *static_cast<bool*>(data) = m_files.isEmpty() ? iconFor(QSize()).isNull() : false;
        break;
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
