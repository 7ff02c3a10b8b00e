#pragma once

// The library's C entry points. A user that binds the library at run time
// resolves kDriftcaseClientSymbol and calls it as a DriftcaseClientFunction.

#include "driftcase/driftcaseglobal.h"

class KSkivClient;
class QObject;

extern "C" {
// The process's client, made on the first call and owned by the application
// object; null while no application object exists. GUI thread only.
DRIFTCASE_EXPORT KSkivClient* driftcase_client();
// A client of its own, owned by parent, beside the process's one: every
// client shares the login state through the settings file.
DRIFTCASE_EXPORT KSkivClient* driftcase_create_client(QObject* parent);
}

using DriftcaseClientFunction = KSkivClient* (*)();
constexpr char kDriftcaseClientSymbol[] = "driftcase_client";
