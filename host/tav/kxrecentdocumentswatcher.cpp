#include "tav/kxrecentdocumentswatcher.h"

#include "kxrecentlistnotifier.h"
#include "tav/kxrecentdocuments.h"

#include <QFileInfo>

namespace {
// Writers replace the list in several steps (a temporary file, a rename,
// sometimes a second write): one look after they are done.
const int kCoalesceMs = 150;
} // namespace

KxRecentDocumentsWatcher::KxRecentDocumentsWatcher(QObject* parent)
    : KxRecentDocumentsWatcher(KxRecentDocuments::defaultFilePath(), parent)
{
}

KxRecentDocumentsWatcher::KxRecentDocumentsWatcher(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_path(filePath)
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &KxRecentDocumentsWatcher::check);
    connect(&m_files, &QFileSystemWatcher::fileChanged, this, &KxRecentDocumentsWatcher::onFileEvent);
    connect(&m_files, &QFileSystemWatcher::directoryChanged, this, &KxRecentDocumentsWatcher::onFileEvent);
    connect(KxRecentListNotifier::instance(), &KxRecentListNotifier::listRead, this,
            &KxRecentDocumentsWatcher::onListRead);
    watch();
    // A large list is then ready, or nearly, when it is first asked for.
    KxRecentDocuments(m_path).readInBackground();
}

KxRecentDocumentsWatcher::~KxRecentDocumentsWatcher() = default;

QString KxRecentDocumentsWatcher::filePath() const
{
    return m_path;
}

void KxRecentDocumentsWatcher::check()
{
    watch();
    KxRecentDocuments(m_path).readInBackground();
}

void KxRecentDocumentsWatcher::onFileEvent()
{
    // Not restarted by later events: a list written all the time is still looked at.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void KxRecentDocumentsWatcher::onListRead(const QString& path)
{
    if (path == m_path)
        emit changed();
}

// The folder too: a list replaced by a rename is a new file that the old watch does not see.
void KxRecentDocumentsWatcher::watch()
{
    const QFileInfo list(m_path);
    const QString folder = list.absolutePath();
    if (!m_files.directories().contains(folder) && QFileInfo(folder).isDir())
        m_files.addPath(folder);
    if (!m_files.files().contains(m_path) && list.exists())
        m_files.addPath(m_path);
}
