#pragma once

#include "download/kdownloadtask.h"
#include "download/ktemplateentry.h"

#include <QHash>
#include <QString>
#include <QVector>

class QNetworkReply;

// The running downloads, the templates downloaded in this run and the
// recently requested templates, with the list texts that the page polls.
// Lookups compare wdids exactly. Nothing here owns a reply. For one thread:
// the list texts are kept between calls.
class KDownloadRecords
{
public:
    static constexpr int MaxTasks = 1024;
    static constexpr int MaxLocal = 1024;
    static constexpr int MaxDisplay = 32;

    // Appends a task. At the bound nothing is added and the result is false:
    // a download that is not recorded must not run.
    bool addTask(const KDownloadTask& task);
    bool isFull() const { return m_tasks.size() >= MaxTasks; }
    // Index of the first task with that wdid, or -1.
    int findTask(const QString& wdid) const;
    // Index of the task with that reply, or -1.
    int findTaskByReply(const QNetworkReply* reply) const;
    // Out-of-range indexes do nothing.
    void removeTaskAt(int index);
    void setTaskPercent(int index, int percent);
    // The task's request went out.
    void setTaskReply(int index, QNetworkReply* reply);
    // Oldest first.
    const QVector<KDownloadTask>& tasks() const { return m_tasks; }

    // A downloaded template. A wdid already present keeps its place and path;
    // otherwise it goes to the front, dropping the oldest at the bound.
    void addLocal(const KTemplateEntry& entry);
    // A requested template goes to the front. Already first: unchanged,
    // path included; elsewhere: moved. At the bound the last is dropped.
    void addDisplay(const KTemplateEntry& entry);
    // The wdid's display entry, if any, now names path; its place stays.
    void setDisplayPath(const QString& wdid, const QString& path);
    // Newest first.
    const QVector<KTemplateEntry>& localEntries() const { return m_local; }
    // Most recent first.
    const QVector<KTemplateEntry>& displayEntries() const { return m_display; }

    // Removes the wdid's task, then aborts its reply and schedules its
    // deletion. False when no task with that wdid runs.
    bool cancel(const QString& wdid);
    // The path of the downloaded template, or an empty text.
    QString localPath(const QString& wdid) const;

    // The page's list texts. Running downloads, newest first: an empty text
    // when none runs, "[]" for a count of 0 or less.
    QString downListJson(int count) const;
    // Downloaded templates, newest first; "[]" when none or count <= 0.
    QString localListJson(int count) const;
    // Recently requested templates with their progress ("100" when not
    // running) and whether their file is missing; "[]" when none or count <= 0.
    QString displayListJson(int count) const;

private:
    // The page polls far more often than the lists change, so every entry
    // keeps its text and the lookups are indexed.
    void reindexTasks();
    void tasksChanged();

    // The last text of a list, kept until anything it shows changes.
    struct Answer
    {
        bool valid = false;
        int count = 0;
        // The display entries that had a file, one bit each.
        quint64 present = 0;
        QString text;
    };

    QVector<KDownloadTask> m_tasks;
    QVector<QString> m_taskTexts;
    QHash<QString, int> m_taskByWdid;
    QHash<const QNetworkReply*, int> m_taskByReply;
    QVector<KTemplateEntry> m_local;
    QVector<QString> m_localTexts;
    QHash<QString, QString> m_localPaths;
    QVector<KTemplateEntry> m_display;
    // Each display entry's text up to its percent, and its path for the file system.
    QVector<QString> m_displayHeads;
    QVector<QByteArray> m_displayPaths;
    mutable Answer m_downAnswer;
    mutable Answer m_displayAnswer;
};
