#include "jsapi/ktemplatefileops.h"

#include "download/kdownloadrecords.h"
#include "download/kunzip.h"
#include "jsapi/jsapilog.h"
#include "shell/kdocumentopener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

void openContainingFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

KTemplateFileOps::KTemplateFileOps(const KDownloadRecords& records)
    : m_records(records)
{
}

QVariant KTemplateFileOps::openDir(const QVariant& wdid) const
{
    if (wdid.type() != QVariant::String)
        return false;
    const QString path = m_records.localPath(wdid.toString());
    // Not a downloaded template: there is nothing to show.
    if (!path.isEmpty())
        showInFileManager(path);
    return false;
}

QVariant KTemplateFileOps::openFileOrFileSet(const QVariant& wdid, const QVariant& isFileSet) const
{
    Q_UNUSED(isFileSet);
    const QString path = m_records.localPath(wdid.toString());
    if (isFileSetPath(path))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    openDocument(path);
    return true;
}

void KTemplateFileOps::showInFileManager(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QCoreApplication* app = QCoreApplication::instance();
    if (!bus.isConnected() || !app) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager started on demand must not hold up the page.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), app);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app, [path](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            qCInfo(lcJsApi) << "no file manager answered:" << w->error().message();
            openContainingFolder(path);
        }
        w->deleteLater();
    });
}
