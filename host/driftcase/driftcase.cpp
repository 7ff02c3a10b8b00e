#include "driftcase/driftcase.h"

#include "driftcaselog.h"
#include "kdriftcaseclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <dlfcn.h>

namespace {
// The library's texts, from beside the library, in the default locale's
// language: the interface language in the suite, the system's in skivdesk.
// The translator goes with its owner.
void installTranslation(QObject* owner)
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&driftcase_client), &info) || !info.dli_fname)
        return;
    const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    auto* translator = new QTranslator(owner);
    if (!translator->load(QLocale(), QStringLiteral("driftcase"), QStringLiteral("_"), folder)
        || !QCoreApplication::installTranslator(translator))
        delete translator;
}
} // namespace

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
        installTranslation(client);
    }
    return client;
}

KSkivClient* driftcase_create_client(QObject* parent)
{
    return new KDriftcaseClient(parent);
}
