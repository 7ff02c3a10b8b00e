#pragma once

#include "tav/tavglobal.h"

#include <QCoreApplication>
#include <QString>

class QImage;

// Thumbnails shared with the desktop: one PNG per file in
// $XDG_CACHE_HOME/thumbnails/large, named after the MD5 of the file's URI.
// It says which file it shows (Thumb::URI) and how that file was when it was
// made (Thumb::MTime, Thumb::Size); whoever made it, a thumbnail that still
// fits its file is used as it is.
class TAV_EXPORT KxThumbnail
{
    Q_DECLARE_TR_FUNCTIONS(KxThumbnail)
public:
    // The longer side of a large thumbnail, in pixels.
    static constexpr int LargeSize = 256;

    // The file's URI as the desktop writes it (file:///…, percent-encoded).
    static QString uriForFile(const QString& path);
    // Where the file's large thumbnail belongs, whether or not there is one.
    static QString largeThumbnailPath(const QString& path);
    // The file's large thumbnail when it fits the file as it is now; empty
    // otherwise. Only the PNG's header and text chunks are read, never its
    // pixels: a picture larger than LargeSize a side, one cut short, a link
    // or anything but a regular file in the real thumbnail folders is none.
    // png, when given, receives the thumbnail's bytes from the file that was
    // checked when it is at most maxPngBytes long, and is emptied otherwise.
    static QString validThumbnail(const QString& path, QByteArray* png = nullptr, qint64 maxPngBytes = 0);
    // Writes image, scaled down to fit LargeSize, as the file's large
    // thumbnail, replacing any other. Returns the thumbnail's path, or empty
    // with error set.
    static QString write(const QString& path, const QImage& image, QString* error = nullptr);
    // write() on a worker thread: the picture is encoded and written there,
    // before any list entry recorded in the background after this call.
    // Nothing is written when the file changes before; a failure is logged.
    static void writeInBackground(const QString& path, const QImage& image);
};
