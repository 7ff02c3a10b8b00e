// hp-thumbnail FILE...: draws each file's first page as the shell does and
// writes it as the file's thumbnail in the desktop's thumbnail folder.
#include "tav/kxsubwindow.h"
#include "tav/kxthumbnail.h"

#include <QApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hp-thumbnail FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const KxSubWindow document(path);
        QString error;
        const QImage page = document.firstPageImage(KxThumbnail::LargeSize);
        if (page.isNull() || KxThumbnail::write(path, page, &error).isEmpty()) {
            std::fprintf(stderr, "hp-thumbnail: %s: %s\n", argv[i], page.isNull() ? "nothing to draw" : qPrintable(error));
            status = 1;
        }
    }
    return status;
}
