// hp-screenshot OUT.png [DELAY_MS]: waits, then saves the whole screen.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

// Grabs the primary screen to a file, returning 2 for missing arguments and 1 when capture or
// saving fails.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hp-screenshot OUT.png [DELAY_MS]\n");
        return 2;
    }
    // Text that is not a number converts to 0, so there is no wait.
    if (argc > 2)
        QThread::msleep(QString::fromLocal8Bit(argv[2]).toULong());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "hp-screenshot: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    // With no format given, save picks one from the file suffix.
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "hp-screenshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
