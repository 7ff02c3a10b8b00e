#include "download/kdownloadrecords.h"

#include "tav/kxfilestamp.h"

#include <QFile>
#include <QNetworkReply>
#include <QString>

namespace {

// The inside of a JSON string holding exactly s.
QString jsonEscaped(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // U+2028/2029 are legal in JSON but end a line in older script engines.
            if (u < 0x20 || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// 1 to 15 ASCII digits without a leading zero, or "0": exact as a script number.
bool isPlainNumber(const QString& s)
{
    // Fifteen digits reach at most 999999999999999, below 2^53, where a double still holds each
    // integer exactly.
    if (s.isEmpty() || s.size() > 15)
        return false;
    if (s.at(0) == QLatin1Char('0'))
        return s.size() == 1;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A wdid such as 42 goes out bare, while 007 or a 16-digit one is quoted, so no digit is lost when
// a script reads it.
QString jsonWdid(const QString& wdid)
{
    if (isPlainNumber(wdid))
        return wdid;
    return QLatin1Char('"') + jsonEscaped(wdid) + QLatin1Char('"');
}

// "[" entry(0) "," entry(1) … "]" for the first n entries; "[]" for n <= 0.
// size is the length of all n entries, so that the text is allocated once.
template <typename Entry>
QString jsonArray(int n, int size, Entry entry)
{
    QString out;
    // Room for the entries, n - 1 commas and two brackets, with one character to spare.
    out.reserve(size + n + 2);
    out += QLatin1Char('[');
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        entry(out, i);
    }
    out += QLatin1Char(']');
    return out;
}

QString percentText(int percent)
{
    // Built on the first call; later calls share the stored strings instead of formatting the
    // number again.
    static const QVector<QString> texts = [] {
        QVector<QString> t;
        for (int i = 0; i <= 100; ++i)
            t << QString::number(i);
        return t;
    }();
    return percent >= 0 && percent <= 100 ? texts.at(percent) : QString::number(percent);
}

QString taskText(const KDownloadTask& t)
{
    return QLatin1String("{\"wdid\":") + jsonWdid(t.wdid) + QLatin1String(",\"name\":\"") + jsonEscaped(t.filePath)
           + QLatin1String("\",\"percent\":\"") + percentText(t.percent) + QLatin1String("\"}");
}

QString localText(const KTemplateEntry& e)
{
    return QLatin1String("{\"wdid\":") + jsonWdid(e.wdid) + QLatin1String(",\"name\":\"") + jsonEscaped(e.filePath)
           + QLatin1String("\"}");
}

// Stops right after the opening quote of the percent value. Percent and file presence change
// without the entry changing, so displayListJson appends them and closes the object.
QString displayHead(const KTemplateEntry& e)
{
    return QLatin1String("{\"wdid\":") + jsonWdid(e.wdid) + QLatin1String(",\"name\":\"") + jsonEscaped(e.filePath)
           + QLatin1String("\",\"percent\":\"");
}

} // namespace

// Removing a task shifts the positions after it, so both hashes are rebuilt from the list. With
// duplicate wdids the lowest index wins, the same rule as in addTask.
void KDownloadRecords::reindexTasks()
{
    m_taskByWdid.clear();
    m_taskByReply.clear();
    for (int i = 0; i < m_tasks.size(); ++i) {
        const KDownloadTask& t = m_tasks.at(i);
        if (!m_taskByWdid.contains(t.wdid))
            m_taskByWdid.insert(t.wdid, i);
        if (t.reply)
            m_taskByReply.insert(t.reply, i);
    }
}

void KDownloadRecords::tasksChanged()
{
    // The display list shows the tasks' percents.
    m_downAnswer.valid = false;
    m_displayAnswer.valid = false;
}

bool KDownloadRecords::addTask(const KDownloadTask& task)
{
    if (isFull())
        return false;
    tasksChanged();
    // The size before the append is the new task's position, in the list and in its texts alike.
    const int index = m_tasks.size();
    m_tasks.append(task);
    m_taskTexts.append(taskText(task));
    if (!m_taskByWdid.contains(task.wdid))
        m_taskByWdid.insert(task.wdid, index);
    if (task.reply)
        m_taskByReply.insert(task.reply, index);
    return true;
}

int KDownloadRecords::findTask(const QString& wdid) const
{
    return m_taskByWdid.value(wdid, -1);
}

int KDownloadRecords::findTaskByReply(const QNetworkReply* reply) const
{
    if (!reply)
        return -1;
    return m_taskByReply.value(reply, -1);
}

void KDownloadRecords::removeTaskAt(int index)
{
    if (index < 0 || index >= m_tasks.size())
        return;
    m_tasks.remove(index);
    m_taskTexts.remove(index);
    reindexTasks();
    tasksChanged();
}

void KDownloadRecords::setTaskPercent(int index, int percent)
{
    // An unchanged percent leaves the kept answers valid, so repeated progress reports within one
    // percent cost no new text.
    if (index < 0 || index >= m_tasks.size() || m_tasks.at(index).percent == percent)
        return;
    m_tasks[index].percent = percent;
    m_taskTexts[index] = taskText(m_tasks.at(index));
    tasksChanged();
}

void KDownloadRecords::setTaskReply(int index, QNetworkReply* reply)
{
    if (index < 0 || index >= m_tasks.size())
        return;
    // The old reply's key must go, or findTaskByReply would still lead from it to this task. The
    // list texts don't show the reply, so the kept answers stay valid.
    if (const QNetworkReply* old = m_tasks.at(index).reply)
        m_taskByReply.remove(old);
    m_tasks[index].reply = reply;
    if (reply)
        m_taskByReply.insert(reply, index);
}

void KDownloadRecords::addLocal(const KTemplateEntry& entry)
{
    if (m_localPaths.contains(entry.wdid))
        return;
    if (m_local.size() >= MaxLocal) {
        // The path is removed while the last entry still exists to supply its wdid; afterwards the
        // key would be lost.
        m_localPaths.remove(m_local.last().wdid);
        m_local.removeLast();
        m_localTexts.removeLast();
    }
    m_local.prepend(entry);
    m_localTexts.prepend(localText(entry));
    m_localPaths.insert(entry.wdid, entry.filePath);
}

void KDownloadRecords::addDisplay(const KTemplateEntry& entry)
{
    for (int i = 0; i < m_display.size(); ++i) {
        if (m_display.at(i).wdid == entry.wdid) {
            if (i == 0)
                return;
            // The three display vectors run in parallel and must change together. Taking the old
            // place out before the bound check means that moving an entry in a full list of 32
            // leaves 31 and drops no other.
            m_display.remove(i);
            m_displayHeads.remove(i);
            m_displayPaths.remove(i);
            break;
        }
    }
    if (m_display.size() >= MaxDisplay) {
        m_display.removeLast();
        m_displayHeads.removeLast();
        m_displayPaths.removeLast();
    }
    m_displayAnswer.valid = false;
    m_display.prepend(entry);
    m_displayHeads.prepend(displayHead(entry));
    m_displayPaths.prepend(QFile::encodeName(entry.filePath));
}

void KDownloadRecords::setDisplayPath(const QString& wdid, const QString& path)
{
    for (int i = 0; i < m_display.size(); ++i) {
        if (m_display.at(i).wdid == wdid) {
            m_display[i].filePath = path;
            m_displayHeads[i] = displayHead(m_display.at(i));
            m_displayPaths[i] = QFile::encodeName(path);
            m_displayAnswer.valid = false;
            return;
        }
    }
}

bool KDownloadRecords::cancel(const QString& wdid)
{
    const int index = findTask(wdid);
    if (index < 0)
        return false;
    // Read before the removal, after which the index may name another task or none. It is null
    // while the task still waits for its request; then removing the record is all that happens
    // here.
    QNetworkReply* reply = m_tasks.at(index).reply;
    // The task goes first, so that the completion the abort causes finds none.
    removeTaskAt(index);
    if (reply) {
        reply->abort();
        // Deferred to the event loop, because code further up the call stack may still be using
        // the reply.
        reply->deleteLater();
    }
    return true;
}

QString KDownloadRecords::localPath(const QString& wdid) const
{
    return m_localPaths.value(wdid);
}

QString KDownloadRecords::downListJson(int count) const
{
    if (m_tasks.isEmpty())
        return QString();
    // The clamped count is the cache key: with 5 tasks, counts of 5 and 50 share one answer.
    const int n = qBound(0, count, m_tasks.size());
    if (m_downAnswer.valid && m_downAnswer.count == n)
        return m_downAnswer.text;
    // Tasks are stored oldest first, so the list is read backwards: with 5 tasks and a count of 2,
    // positions 4 and 3 are written.
    const int last = m_tasks.size() - 1;
    int size = 0;
    for (int i = 0; i < n; ++i)
        size += m_taskTexts.at(last - i).size();
    m_downAnswer.text = jsonArray(n, size, [this, last](QString& out, int i) { out += m_taskTexts.at(last - i); });
    m_downAnswer.count = n;
    m_downAnswer.valid = true;
    return m_downAnswer.text;
}

QString KDownloadRecords::localListJson(int count) const
{
    const int n = qBound(0, count, m_local.size());
    int size = 0;
    for (int i = 0; i < n; ++i)
        size += m_localTexts.at(i).size();
    return jsonArray(n, size, [this](QString& out, int i) { out += m_localTexts.at(i); });
}

QString KDownloadRecords::displayListJson(int count) const
{
    static_assert(MaxDisplay <= 64, "one bit of Answer::present per display entry");
    const int n = qBound(0, count, m_display.size());
    // The one system call of an entry, made on every call: files come and go
    // without the records knowing.
    quint64 present = 0;
    for (int i = 0; i < n; ++i) {
        const QByteArray& native = m_displayPaths.at(i);
        if (KxFileStamp::exists(native))
            present |= quint64(1) << i;
    }
    if (m_displayAnswer.valid && m_displayAnswer.count == n && m_displayAnswer.present == present)
        return m_displayAnswer.text;

    int size = 0;
    for (int i = 0; i < n; ++i)
        size += m_displayHeads.at(i).size() + 20;
    m_displayAnswer.text = jsonArray(n, size, [this, present](QString& out, int i) {
        const int task = findTask(m_display.at(i).wdid);
        out += m_displayHeads.at(i);
        out += percentText(task >= 0 ? m_tasks.at(task).percent : 100);
        out += present & (quint64(1) << i) ? QLatin1String("\", \"deleted\":\"0\"}")
                                           : QLatin1String("\", \"deleted\":\"1\"}");
    });
    m_displayAnswer.count = n;
    m_displayAnswer.present = present;
    m_displayAnswer.valid = true;
    return m_displayAnswer.text;
}
