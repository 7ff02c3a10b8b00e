#pragma once

#include "tav/tavglobal.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when a list of recently used files changed: the suite recorded a
// document, or another program changed or replaced the file. When changed()
// comes, KxRecentDocuments answers with the new list at once, also where it
// reads a large list in the background.
class TAV_EXPORT KxRecentDocumentsWatcher : public QObject
{
    Q_OBJECT
public:
    // The desktop's list.
    explicit KxRecentDocumentsWatcher(QObject* parent = nullptr);
    // Another file in the same format.
    explicit KxRecentDocumentsWatcher(const QString& filePath, QObject* parent = nullptr);
    ~KxRecentDocumentsWatcher() override;

    QString filePath() const;

public slots:
    // Looks whether the list changed, also where no notice came from the
    // system (a folder made after the watch began).
    void check();

signals:
    // Once for a burst of changes.
    void changed();

private:
    void onFileEvent();
    void onListRead(const QString& path);
    void watch();

    QString m_path;
    QFileSystemWatcher m_files;
    QTimer m_coalesce;
};
