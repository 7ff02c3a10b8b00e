/*
 * Records its own path in the shared settings, then shows the login window on the process's client
 * until the event loop ends.
 */
#include "kskivdeskwindow.h"
#include "kskivsettings.h"

#include "driftcase/driftcase.h"

#include "tav/kxlogging.h"

#include <QApplication>

KX_LOGGING_CATEGORY(lcSkivdesk, "skivdesk")

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("skivdesk"));

    // Where the suite finds the running desktop application.
    const QString self = QCoreApplication::applicationFilePath();
    // Written only when the path differs; a failure is logged and the start goes on.
    if (KSkivSettings::appPath() != self && !KSkivSettings::setAppPath(self))
        qCWarning(lcSkivdesk, "cannot record the application's path");

    // Needs the application object above, which owns the client.
    KSkivClient* client = driftcase_client();
    if (!client)
        return 1;
    KSkivDeskWindow window(client);
    window.show();
    return app.exec();
}
