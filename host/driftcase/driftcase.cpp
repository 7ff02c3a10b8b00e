#include "driftcase/driftcase.h"

#include "driftcaselog.h"
#include "kdriftcaseclient.h"

#include <QCoreApplication>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDriftcase, "driftcase")

KSkivClient* driftcase_client()
{
    static QPointer<KDriftcaseClient> client;
    if (!client) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            qCWarning(lcDriftcase, "the client needs an application object");
            return nullptr;
        }
        client = new KDriftcaseClient(app);
    }
    return client;
}

KSkivClient* driftcase_create_client(QObject* parent)
{
    return new KDriftcaseClient(parent);
}
