// The least a Qt program needs to show a page: the cold start's baseline.
//   bench_bare_webview ADDRESS

#include <QApplication>
#include <QUrl>
#include <QWebView>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebView view;
    view.resize(1024, 720);
    view.show();
    view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
