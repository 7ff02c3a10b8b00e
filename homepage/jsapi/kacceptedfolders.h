#pragma once

#include <QHash>
#include <QString>

// The folders that the user accepted in the page's folder dialog during this
// run of the process. Only these, the default template folder and the one
// already stored may become the template download folder: a page is anyone's,
// and a folder it names on its own would receive the files its links name.
// Outlives the page API objects, which go with each tab.
class KAcceptedFolders
{
public:
    static KAcceptedFolders& instance();

    // Remembers folder as the user's answer in the folder dialog.
    void accept(const QString& folder);
    // folder, cleaned, when it names an accepted folder that still resolves to
    // the same place on disk as when it was accepted; otherwise empty.
    QString match(const QString& folder) const;

    // The absolute path of text with "." and ".." resolved and no trailing
    // separator; empty for an empty or relative text.
    static QString cleanFolder(const QString& text);

private:
    KAcceptedFolders() = default;
    Q_DISABLE_COPY(KAcceptedFolders)

    // Cleaned path as accepted -> the real folder it named then.
    QHash<QString, QString> m_folders;
};
