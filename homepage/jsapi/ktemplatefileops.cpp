#include "jsapi/ktemplatefileops.h"

#include "download/kdownloadrecords.h"
#include "download/ktemplatefolder.h"
#include "jsapi/jsapilog.h"
#include "jsapi/kusernotice.h"
#include "shell/kdocumentopener.h"
#include "web/kactionbudget.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

QString folderOf(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// The last way to show the file: its folder, in whatever the system opens folders with.
void openContainingFolder(const QString& path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        return;
    qCWarning(lcJsApi) << "nothing showed the folder of" << path;
    KUserNotice::post(
        KTemplateFileOps::tr("\"%1\" could not be shown in its folder: no file manager answered.")
            .arg(QFileInfo(path).fileName()),
        KTemplateFileOps::tr("The file is in %1\nOpen that folder in a file manager, or set a default file "
                             "manager for your desktop and try again.")
            .arg(folderOf(path)));
}

} // namespace

KTemplateFileOps::KTemplateFileOps(const KDownloadRecords& records, KActionBudget* budget)
    : m_records(records)
    , m_budget(budget)
{
}

QVariant KTemplateFileOps::openDir(const QVariant& wdid) const
{
    if (wdid.type() != QVariant::String)
        return false;
    const QString path = m_records.localPath(wdid.toString());
    // Not a downloaded template: there is nothing to show.
    if (!path.isEmpty() && m_budget && m_budget->allow("OpenDir"))
        showInFileManager(path);
    return false;
}

QVariant KTemplateFileOps::openFileOrFileSet(const QVariant& wdid, const QVariant& isFileSet) const
{
    Q_UNUSED(isFileSet);
    const QString path = m_records.localPath(wdid.toString());
    // Not a downloaded template, or deleted since: nothing to open.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCInfo(lcJsApi) << "no file to open for the template" << wdid.toString();
        return false;
    }
    // A document stays in the suite; a collection goes to another program.
    if (!isFileSetPath(path))
        return openFile(path);
    if (!m_budget || !m_budget->allow("OpenFileOrFileSet"))
        return false;
    // No program took it: nothing happened outside.
    const bool opened = openFile(path);
    if (!opened)
        m_budget->giveBack();
    return opened;
}

bool KTemplateFileOps::openFile(const QString& path)
{
    if (isFileSetPath(path)) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return true;
        qCWarning(lcJsApi) << "no program took the template collection" << path;
        KUserNotice::post(
            tr("No program opened the template collection \"%1\".").arg(QFileInfo(path).fileName()),
            tr("It is a zip file in %1\nInstall a program that opens zip files, or unpack it there with an "
               "archive tool.")
                .arg(folderOf(path)));
        return false;
    }
    // The outcome is not looked at: true says that the document was handed over.
    openDocument(path);
    return true;
}

void KTemplateFileOps::showInFileManager(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QCoreApplication* app = QCoreApplication::instance();
    // Without a session bus there is no file manager to ask, and without the application object
    // the watcher would have no owner.
    if (!bus.isConnected() || !app) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and then a string, so both arguments must be sent. Encoding
    // turns "a b.vrd" into "a%20b.vrd".
    call << QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager started on demand must not hold up the page.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), app);
    // path is captured by value because the answer comes after this function has returned. With
    // app as the context, the lambda is not called once app is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app, [path](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            qCInfo(lcJsApi) << "no file manager answered:" << w->error().message();
            openContainingFolder(path);
        }
        // The watcher is still emitting this signal, so its deletion waits for the event loop.
        // This runs after success and failure alike.
        w->deleteLater();
    });
}
