/*
 * Opens files dropped on the main window and reports those it could not open. The event filter
 * accepts drags that carry URLs and hands a drop to open(), which sorts the URLs with openable()
 * and passes each file to the window's openInSuite(). Refusals from both steps gather in one list,
 * which tell() shows.
 */
#include "kxfiledrop.h"

#include "tav/kxmainwindow.h"
#include "tav/kxsuiteapplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

namespace {
// More than that is one line saying how many more.
const int kMaxListed = 10;

// For a URL that is not a local file, the user name, password and query are kept out of the
// message.
QString shown(const QUrl& url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                             : url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}
} // namespace

KxFileDrop::KxFileDrop(KxMainWindow* window) : QObject(window), m_window(window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

// refused may be null; the reasons are then dropped. The order of the URLs is kept, and a URL
// given twice gives its file twice.
QStringList KxFileDrop::openable(const QList<QUrl>& urls, QStringList* refused)
{
    QStringList files;
    for (const QUrl& url : urls) {
        // A file: address naming another machine is no file here.
        const bool local = url.isLocalFile()
                           && (url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
        // Empty for a URL that is not local. The tests below look at local first, so what
        // QFileInfo says of an empty path never becomes the reason.
        const QString path = local ? QDir::cleanPath(url.toLocalFile()) : QString();
        const QFileInfo info(path);
        QString why;
        // The order decides which reason is given: a folder or a missing file would also fail
        // isFile(), so the more telling tests come first.
        if (!local)
            why = tr("%1: not a file on this computer").arg(shown(url));
        else if (info.isDir())
            why = tr("%1: a folder, not a document").arg(shown(url));
        else if (!info.exists())
            why = tr("%1: no such file").arg(shown(url));
        else if (!info.isFile())
            why = tr("%1: not a document file").arg(shown(url));
        else if (!info.isReadable())
            why = tr("%1: you may not read it").arg(shown(url));
        if (why.isEmpty())
            files << path;
        else if (refused)
            *refused << why;
    }
    return files;
}

bool KxFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The enter and move events both derive from QDropEvent, so one cast serves them.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            return false;
        // Copy, whatever the source proposes: after a move the source might delete the file that
        // was just opened.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        open(drop->mimeData()->urls());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void KxFileDrop::open(const QList<QUrl>& urls)
{
    QStringList refused;
    for (const QString& file : openable(urls, &refused)) {
        QString error;
        if (!m_window->openInSuite(file, &error))
            refused << tr("%1: %2").arg(QDir::toNativeSeparators(file), error);
    }
    if (!refused.isEmpty())
        tell(refused);
}

void KxFileDrop::tell(const QStringList& refused)
{
    // With 12 refusals the message has ten lines and then "and 2 more".
    QStringList lines = refused.mid(0, kMaxListed);
    if (refused.size() > kMaxListed)
        lines << tr("and %1 more").arg(refused.size() - kMaxListed);
    const KxSuiteApplication* app = KxSuiteApplications::current();
    // One message on screen: a later drop's refusals replace the earlier ones.
    if (!m_message) {
        m_message = new QMessageBox(QMessageBox::Information, app ? app->title() : QCoreApplication::applicationName(),
                                    QString(), QMessageBox::Ok, m_window);
        m_message->setObjectName(QStringLiteral("dropRefusals"));
        // Closing the box deletes it, which clears the QPointer m_message, so the next refusal
        // builds a new box.
        m_message->setAttribute(Qt::WA_DeleteOnClose);
        m_message->setWindowModality(Qt::NonModal);
    }
    m_message->setText(tr("Not everything you dropped was opened."));
    m_message->setInformativeText(lines.join(QLatin1Char('\n')));
    m_message->show();
    m_message->raise();
}
