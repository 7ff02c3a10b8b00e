/*
 * Keeps a copy of the login state in memory and in step with the settings file. A login or logout
 * writes the file first, then updates the copy and emits LoginStatusChange. A change made
 * elsewhere arrives through the file watcher, waits for the settle timer and is compared with the
 * copy before the signal goes out. The login window feeds its user name into the same path as
 * login(), and web addresses pass one check before the system's handler gets them.
 */
#include "kdriftcaseclient.h"

#include "driftcaselog.h"
#include "kskivloginwindow.h"
#include "kskivsettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace {

const char kLoginTarget[] = "logintype:select";

// 128 bits from the system's cryptographic source, as 32 hex digits.
QString newSessionKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

QString userInfoFor(const QString& userName)
{
    // QJsonDocument escapes the name: A"B gives {"name":"A\"B"}.
    const QJsonObject info{{QStringLiteral("name"), userName}};
    return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
}

// Only web pages go to the system's handler: it would also run local files.
ERRORNO openWebAddress(const QString& text)
{
    // StrictMode makes a malformed address invalid instead of repairing it; the host test also
    // turns away texts such as "http:page".
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcDriftcase, "refused to open an address that is not a web page");
        return ERRORNO_FAILED;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcDriftcase, "the system could not open a web page");
        return ERRORNO_FAILED;
    }
    return ERRORNO_SUCCESS;
}

} // namespace

KDriftcaseClient::KDriftcaseClient(QObject* parent)
    : KSkivClient(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
{
    // One write shows up as several file and folder events; read once after them.
    m_settle->setSingleShot(true);
    m_settle->setInterval(50);
    connect(m_settle, &QTimer::timeout, this, &KDriftcaseClient::onSettingsSettled);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &KDriftcaseClient::onSettingsChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &KDriftcaseClient::onSettingsChanged);
    // The watch starts before the first read, so a write that falls between the two still raises
    // an event.
    watchSettings();
    m_state = KSkivSettings::login();
}

KDriftcaseClient::~KDriftcaseClient()
{
    // The window's parent is the active window or none, so destroying this object would not remove
    // it. The QPointer is null once the window is gone, and deleting null does nothing.
    delete m_loginWindow;
}

KActiveLoginInfoCache KDriftcaseClient::activeLoginInfoCache() const
{
    return m_state;
}

ERRORNO KDriftcaseClient::openWebsite(const QString& target)
{
    if (target == QLatin1String(kLoginTarget))
        return showLoginWindow();
    return openWebAddress(target);
}

bool KDriftcaseClient::logout()
{
    // Cleared in the file too, should another application's login not have reached us yet.
    return changeState(KActiveLoginInfoCache());
}

ERRORNO KDriftcaseClient::openVipAutoLoginUrl(const QString& callbackUrl)
{
    return openWebAddress(callbackUrl);
}

bool KDriftcaseClient::login(const QString& userName)
{
    const QString name = userName.trimmed();
    if (name.isEmpty())
        return false;
    // The fresh key makes a repeated login under the same name differ from m_state, so it is
    // signalled too.
    return changeState(KActiveLoginInfoCache(true, newSessionKey(), userInfoFor(name)));
}

void KDriftcaseClient::onLoginRequested(const QString& userName)
{
    if (login(userName)) {
        // LoginStatusChange has been emitted by now, and a slot connected to it may have destroyed
        // the window.
        if (m_loginWindow)
            m_loginWindow->close();
    } else if (m_loginWindow) {
        m_loginWindow->showFailure();
    }
}

void KDriftcaseClient::onSettingsChanged()
{
    watchSettings();
    // Starting a running timer begins the 50 ms anew: events at 0, 20 and 40 ms lead to one read
    // at about 90 ms.
    m_settle->start();
}

void KDriftcaseClient::onSettingsSettled()
{
    const KActiveLoginInfoCache state = KSkivSettings::login();
    // This client's own writes come back through the watcher too; they equal m_state by then and
    // cause no second signal.
    if (state == m_state)
        return;
    m_state = state;
    emit LoginStatusChange();
}

ERRORNO KDriftcaseClient::showLoginWindow()
{
    // A closed window lingers until its deferred deletion; that one is gone.
    if (m_loginWindow && m_loginWindow->isVisible()) {
        m_loginWindow->raise();
        m_loginWindow->activateWindow();
        return ERRORNO_LOGIN_WINDOW_OPEN;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcDriftcase, "no widget application to show the login window in");
        return ERRORNO_FAILED;
    }
    m_loginWindow = new KSkivLoginWindow(QApplication::activeWindow());
    connect(m_loginWindow, &KSkivLoginWindow::loginRequested, this, &KDriftcaseClient::onLoginRequested);
    m_loginWindow->show();
    m_loginWindow->raise();
    m_loginWindow->activateWindow();
    return ERRORNO_SUCCESS;
}

bool KDriftcaseClient::changeState(const KActiveLoginInfoCache& state)
{
    // The file comes first: if writing fails, m_state and the listeners keep the old login.
    if (!KSkivSettings::setLogin(state))
        return false;
    if (state != m_state) {
        m_state = state;
        emit LoginStatusChange();
    }
    return true;
}

// An atomic replace drops the file from the watch; the folder watch sees
// the file come back, and each event adds it again.
void KDriftcaseClient::watchSettings()
{
    const QString path = KSkivSettings::filePath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!m_watcher->directories().contains(dir) && QDir().mkpath(dir))
        m_watcher->addPath(dir);
    if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
        m_watcher->addPath(path);
}
