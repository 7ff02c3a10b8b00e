/*
 * Chooses which client library the shell's registry offers under one name, and drives the scripted
 * client through Qt's meta-object system. useLibrary changes only the registry entry; scripted()
 * asks KSkivClient::instance() what is bound. The control functions look the client up on each
 * call and reach it by method or property name, so they need no header of it.
 */
#include "skivfixture.h"

#include "hptest.h"

#include "tav/kapplibraries.h"
#include "tav/kxapplication.h"

#include "driftcase/kskivclient.h"

#include <QFile>

namespace skivtest {

namespace {
const QString kName = QStringLiteral("driftcase");
} // namespace

bool useLibrary(Library library)
{
    KAppLibraries* registry = KxApplication::instance()->libraries();
    // The old entry goes first, so None leaves nothing registered, and neither does a case whose
    // file cannot be prepared.
    registry->unregisterLibrary(kName);
    QString path;
    switch (library) {
    case Library::None:
        return true;
    case Library::Real:
        path = hptest::appDir() + QStringLiteral("/libdriftcase.so");
        // The link is made only when the path is missing; later calls find it there.
        if (!QFile::exists(path) && !QFile::link(hptest::stagedAppDir() + QStringLiteral("/libdriftcase.so"), path))
            return false;
        break;
    case Library::Scripted:
        path = QStringLiteral(HP_SCRIPTED_SKIV);
        break;
    case Library::Unloadable:
        path = hptest::appDir() + QStringLiteral("/libdriftcase-broken.so");
        if (!hptest::writeFile(path, "not a library"))
            return false;
        break;
    }
    registry->registerLibrary(kName, path);
    return true;
}

bool setDeskInAppFolder(bool present)
{
    const QString path = hptest::appDir() + QStringLiteral("/skivdesk");
    // Removing a file that is not there counts as success.
    return present ? hptest::writeFile(path, "#!/bin/sh\n") : (!QFile::exists(path) || QFile::remove(path));
}

bool isMapped(const QString& fileName)
{
    const QByteArray maps = hptest::readFile(QStringLiteral("/proc/self/maps"));
    // The slash and the newline pin the whole name: "libdriftcase.so" does not match a mapped
    // "libdriftcase.so.1".
    return maps.contains('/' + QFile::encodeName(fileName) + '\n');
}

QObject* scripted()
{
    KSkivClient* client = KSkivClient::instance();
    return client && client->metaObject()->className() == QByteArray("KScriptedSkivClient") ? client : nullptr;
}

void changeLogin(bool logined, const QString& vrdSKey, const QString& userInfo)
{
    QMetaObject::invokeMethod(scripted(), "changeLogin", Q_ARG(bool, logined), Q_ARG(QString, vrdSKey),
                              Q_ARG(QString, userInfo));
}

void setResults(int openWebsite, bool logout, int openVip)
{
    QMetaObject::invokeMethod(scripted(), "setResults", Q_ARG(int, openWebsite), Q_ARG(bool, logout),
                              Q_ARG(int, openVip));
}

QStringList calls()
{
    QObject* client = scripted();
    return client ? client->property("calls").toStringList() : QStringList();
}

void reset()
{
    QMetaObject::invokeMethod(scripted(), "reset");
}

} // namespace skivtest
