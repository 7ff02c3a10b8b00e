// The plugin's side of KSkivClient::instance(): the client library is bound
// through the shell's registry on first use, never linked.

#include "jsapi/jsapilog.h"

#include "tav/kapplibraries.h"
#include "tav/kxapplication.h"

#include "driftcase/driftcase.h"
#include "driftcase/kskivclient.h"

#include <QLibrary>

KSkivClient* KSkivClient::instance()
{
    KxApplication* app = KxApplication::instance();
    QLibrary* library = app ? app->libraries()->item(QStringLiteral("driftcase")) : nullptr;
    if (!library)
        return nullptr;
    const auto entry = reinterpret_cast<DriftcaseClientFunction>(library->resolve(kDriftcaseClientSymbol));
    if (!entry) {
        qCWarning(lcJsApi) << "cannot bind the cloud-account client:" << library->errorString();
        return nullptr;
    }
    return entry();
}
