#include "download/kdownloadrecords.h"

#include <QFileInfo>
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

QString jsonWdid(const QString& wdid)
{
    if (isPlainNumber(wdid))
        return wdid;
    return QLatin1Char('"') + jsonEscaped(wdid) + QLatin1Char('"');
}

// "[" entry(0) "," entry(1) … "]" for the first n entries; "[]" for n <= 0.
template <typename Entry>
QString jsonArray(int n, Entry entry)
{
    QString out = QStringLiteral("[");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += entry(i);
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace

void KDownloadRecords::addTask(const KDownloadTask& task)
{
    if (m_tasks.size() >= MaxTasks)
        m_tasks.removeFirst();
    m_tasks.append(task);
}

int KDownloadRecords::findTask(const QString& wdid) const
{
    for (int i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).wdid == wdid)
            return i;
    }
    return -1;
}

int KDownloadRecords::findTaskByReply(const QNetworkReply* reply) const
{
    for (int i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).reply == reply)
            return i;
    }
    return -1;
}

void KDownloadRecords::removeTaskAt(int index)
{
    if (index >= 0 && index < m_tasks.size())
        m_tasks.remove(index);
}

void KDownloadRecords::setTaskPercent(int index, int percent)
{
    if (index >= 0 && index < m_tasks.size())
        m_tasks[index].percent = percent;
}

void KDownloadRecords::addLocal(const KTemplateEntry& entry)
{
    for (const KTemplateEntry& e : qAsConst(m_local)) {
        if (e.wdid == entry.wdid)
            return;
    }
    if (m_local.size() >= MaxLocal)
        m_local.removeLast();
    m_local.prepend(entry);
}

void KDownloadRecords::addDisplay(const KTemplateEntry& entry)
{
    for (int i = 0; i < m_display.size(); ++i) {
        if (m_display.at(i).wdid == entry.wdid) {
            if (i == 0)
                return;
            m_display.remove(i);
            break;
        }
    }
    if (m_display.size() >= MaxDisplay)
        m_display.removeLast();
    m_display.prepend(entry);
}

bool KDownloadRecords::cancel(const QString& wdid)
{
    const int index = findTask(wdid);
    if (index < 0)
        return false;
    QNetworkReply* reply = m_tasks.at(index).reply;
    // The task goes first, so that the completion the abort causes finds none.
    m_tasks.remove(index);
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
    return true;
}

QString KDownloadRecords::localPath(const QString& wdid) const
{
    for (const KTemplateEntry& e : m_local) {
        if (e.wdid == wdid)
            return e.filePath;
    }
    return QString();
}

QString KDownloadRecords::downListJson(int count) const
{
    if (m_tasks.isEmpty())
        return QString();
    return jsonArray(qMin(count, m_tasks.size()), [this](int i) {
        const KDownloadTask& t = m_tasks.at(m_tasks.size() - 1 - i);
        return QStringLiteral("{\"wdid\":%1,\"name\":\"%2\",\"percent\":\"%3\"}")
            .arg(jsonWdid(t.wdid), jsonEscaped(t.filePath), QString::number(t.percent));
    });
}

QString KDownloadRecords::localListJson(int count) const
{
    return jsonArray(qMin(count, m_local.size()), [this](int i) {
        const KTemplateEntry& e = m_local.at(i);
        return QStringLiteral("{\"wdid\":%1,\"name\":\"%2\"}").arg(jsonWdid(e.wdid), jsonEscaped(e.filePath));
    });
}

QString KDownloadRecords::displayListJson(int count) const
{
    return jsonArray(qMin(count, m_display.size()), [this](int i) {
        const KTemplateEntry& e = m_display.at(i);
        const int task = findTask(e.wdid);
        const QString percent = task >= 0 ? QString::number(m_tasks.at(task).percent) : QStringLiteral("100");
        const QString deleted = QFileInfo::exists(e.filePath) ? QStringLiteral("0") : QStringLiteral("1");
        return QStringLiteral("{\"wdid\":%1,\"name\":\"%2\",\"percent\":\"%3\", \"deleted\":\"%4\"}")
            .arg(jsonWdid(e.wdid), jsonEscaped(e.filePath), percent, deleted);
    });
}
