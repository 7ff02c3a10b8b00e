#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QStyle>
#include <QVector>

// A standard icon of a style that decodes nothing until it is painted, and
// of an icon made of files at several sizes only the file that a painting
// at a given size uses (making the style's icon decodes every size at once).
// Paints, sizes and modes are the style's own icon's.
class KxStandardIconEngine : public QIconEngine
{
public:
    struct File
    {
        QSize size;
        QString path;
    };

    // files: the style's own files for the icon, by size; empty for an icon
    // that is made whole, from style, when first needed.
    KxStandardIconEngine(QStyle* style, QStyle::StandardPixmap pixmap, QVector<File> files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    QIconEngine* clone() const override;
    QString key() const override;
    void virtual_hook(int id, void* data) override;

    // The file that a painting at size uses: the smallest at least as large,
    // else the largest; -1 without files.
    static int fileFor(const QVector<File>& files, const QSize& size);

private:
    // What paints at size: the file's icon, or the whole icon.
    const QIcon& iconFor(const QSize& size);

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_pixmap;
    QVector<File> m_files;
    QVector<QIcon> m_fileIcons;
    QIcon m_whole;
};
