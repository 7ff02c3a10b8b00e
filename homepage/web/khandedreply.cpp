#include "web/khandedreply.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslConfiguration>
#include <QTimer>

KHandedReply::KHandedReply(std::unique_ptr<QNetworkAccessManager> earlyManager, QNetworkReply* early,
                           const QNetworkRequest& request, QNetworkCookieJar* jar, QObject* parent)
    : QNetworkReply(parent)
    , m_manager(std::move(earlyManager))
    , m_early(early)
    , m_jar(jar)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(early, &QNetworkReply::metaDataChanged, this, &KHandedReply::catchUp);
    connect(early, &QIODevice::readyRead, this, &KHandedReply::catchUp);
    connect(early, &QNetworkReply::finished, this, &KHandedReply::catchUp);
    connect(early, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    // The receiver decides on certificate errors, as for a reply of its own.
    connect(early, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    // The receiver connects to this reply after it is made: what already
    // arrived is told from the event loop, as a new reply's first news is.
    QTimer::singleShot(0, this, &KHandedReply::catchUp);
}

KHandedReply::~KHandedReply()
{
    if (m_early) {
        disconnect(m_early, nullptr, this, nullptr);
        if (m_early->isRunning())
            m_early->abort();
    }
    // The manager goes with its reply.
}

void KHandedReply::takeMetaData()
{
    if (!m_early)
        return;
    for (int a = QNetworkRequest::HttpStatusCodeAttribute; a < QNetworkRequest::User; ++a) {
        const auto attribute = QNetworkRequest::Attribute(a);
        const QVariant value = m_early->attribute(attribute);
        if (value.isValid())
            setAttribute(attribute, value);
    }
    for (const QNetworkReply::RawHeaderPair& header : m_early->rawHeaderPairs())
        setRawHeader(header.first, header.second);
    // What the receiving manager does with a reply of its own.
    if (m_jar && request().attribute(QNetworkRequest::CookieSaveControlAttribute) != QNetworkRequest::Manual) {
        const auto cookies = m_early->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        if (!cookies.isEmpty())
            m_jar->setCookiesFromUrl(cookies, url());
    }
}

void KHandedReply::catchUp()
{
    if (m_ended || !m_early)
        return;
    const bool finished = m_early->isFinished();
    if (!m_metaDataSent && (finished || m_early->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())) {
        m_metaDataSent = true;
        takeMetaData();
        emit metaDataChanged();
    }
    if (m_early->bytesAvailable() > 0)
        emit readyRead();
    if (finished)
        end(m_early->error(), m_early->errorString());
}

void KHandedReply::end(NetworkError code, const QString& text)
{
    if (m_ended)
        return;
    m_ended = true;
    if (code != NoError) {
        setError(code, text);
        emit errorOccurred(code);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        emit error(code);
        QT_WARNING_POP
    }
    setFinished(true);
    emit finished();
}

void KHandedReply::abort()
{
    QString text;
    if (m_early) {
        disconnect(m_early, nullptr, this, nullptr);
        if (m_early->isRunning())
            m_early->abort();
        text = m_early->errorString();
    }
    end(OperationCanceledError, text);
}

qint64 KHandedReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + (m_early ? m_early->bytesAvailable() : 0);
}

void KHandedReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_early)
        m_early->setReadBufferSize(size);
}

void KHandedReply::ignoreSslErrors()
{
    if (m_early)
        m_early->ignoreSslErrors();
}

void KHandedReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    if (m_early)
        configuration = m_early->sslConfiguration();
}

qint64 KHandedReply::readData(char* data, qint64 maxSize)
{
    if (!m_early)
        return m_ended ? -1 : 0;
    const qint64 n = m_early->read(data, maxSize);
    if (n <= 0 && m_ended)
        return -1;
    return qMax<qint64>(0, n);
}
