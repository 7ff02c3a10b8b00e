/*
 * Keeps a map from each accepted folder's cleaned path to the real path it had at that moment.
 * Storing and matching both clean the text first, so "/a/b/" and "/a/./b" meet at one key.
 */
#include "jsapi/kacceptedfolders.h"

#include <QDir>
#include <QFileInfo>

KAcceptedFolders& KAcceptedFolders::instance()
{
    static KAcceptedFolders folders;
    return folders;
}

void KAcceptedFolders::accept(const QString& folder)
{
    const QString clean = cleanFolder(folder);
    // The canonical path is empty for a folder that does not exist, which is then not stored;
    // accepting a folder again replaces its old real path.
    const QString real = QFileInfo(clean).canonicalFilePath();
    if (!clean.isEmpty() && !real.isEmpty())
        m_folders.insert(clean, real);
}

QString KAcceptedFolders::match(const QString& folder) const
{
    const QString clean = cleanFolder(folder);
    const auto it = m_folders.constFind(clean);
    if (it == m_folders.constEnd())
        return QString();
    // A folder replaced by a link since, or removed, is no longer what the user chose.
    if (QFileInfo(clean).canonicalFilePath() != it.value())
        return QString();
    return clean;
}

QString KAcceptedFolders::cleanFolder(const QString& text)
{
    if (text.isEmpty() || QDir::isRelativePath(text))
        return QString();
    return QDir::cleanPath(text);
}
