#include "jsapi/khomepagejsapi.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "download/kdownloadrecords.h"
#include "jsapi/jsapilog.h"
#include "jsapi/kacceptedfolders.h"
#include "jsapi/kdownloadhistory.h"
#include "jsapi/kincludedtemplates.h"
#include "jsapi/khomepageservices.h"
#include "jsapi/krecentdocumentops.h"
#include "jsapi/kskivbridge.h"
#include "jsapi/ktemplatefileops.h"
#include "jsapi/ktextarray.h"
#include "jsapi/kusertemplateops.h"
#include "shell/kdocumentopener.h"
#include "shortcut/kdesktopshortcut.h"
#include "storage/klocalstorage.h"
#include "web/kactionbudget.h"
#include "web/ktrusteddocument.h"

#include "tav/kxapplication.h"
#include "tav/kxdiskspace.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsuiteapplications.h"
#include "tav/tav.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

// These words are the first element of the text arrays that selectDir answers with.
const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");
const QString kAccessDeny = QStringLiteral("accessDeny");

// A text array of one element: "error" becomes ['error'].
QString oneWord(const QString& word)
{
    return KTextArray::fill(QStringLiteral("['%1']"), {word});
}

// A null budget refuses the action. After true the caller may therefore use the budget without a
// null check, as the slots that call giveBack() do.
bool allowed(KActionBudget* budget, const char* action)
{
    return budget && budget->allow(action);
}

// What to store for a folder the page names: the default folder, the one in
// effect, or one the user accepted in the dialog; empty for anything else.
QString permittedTemplateFolder(const QString& text)
{
    // Both sides of the comparison below go through cleanFolder, so two spellings that clean to
    // the same folder count as equal.
    const QString folder = KAcceptedFolders::cleanFolder(text);
    if (folder.isEmpty())
        return QString();
    const QString defaultDir = defaultTemplateDir().absolutePath();
    for (const QString& known : {defaultDir, templateDownPath(defaultDir)}) {
        // Returns the program's own spelling of the folder, not the page's text.
        if (folder == KAcceptedFolders::cleanFolder(known))
            return known;
    }
    return KAcceptedFolders::instance().match(folder);
}

// A new blank document of the suite application app: in this window for the
// application that shows the page, else started from an empty template of
// app's type, which the other application opens as a new untitled document.
bool newDocumentOf(const QVariant& app, KActionBudget* budget)
{
    if (app.type() != QVariant::String)
        return false;
    for (const KxSuiteApplication& kind : KxSuiteApplications::all()) {
        if (app.toString() != kind.name)
            continue;
        // The page's word had to match kind.name in exact case, while the application name is
        // lowered first. This branch is therefore reached only for a kind.name in lower case.
        if (QCoreApplication::applicationName().toLower() == kind.name) {
            // The window is looked for before the budget is asked, so a call that cannot succeed
            // costs no draw.
            if (!KxApplication::instance() || !KxApplication::instance()->currentMainWindow())
                return false;
            if (!allowed(budget, "NewDocument"))
                return false;
            newBlankDocument();
            return true;
        }
        const QString pluginDir = QFileInfo(KHomepageConfig::instance()->configFilePath()).absolutePath();
        // constFirst() needs a list that is not empty, so every application in the table must have
        // at least one template suffix. The first one names the file: "abc" leads to
        // blank/blank.abc beside the configuration file.
        const QString blank = pluginDir + QStringLiteral("/blank/blank.") + kind.templateSuffixes.constFirst();
        QString executable;
        // otherApplicationFor is asked only when the blank file exists. When the file is missing,
        // executable is still empty in the log line.
        if (!QFileInfo(blank).isFile() || !otherApplicationFor(blank, executable)) {
            qCWarning(lcJsApi) << "no blank document of" << app.toString() << "can be made: missing" << blank
                               << "or" << executable;
            return false;
        }
        if (!allowed(budget, "NewDocument"))
            return false;
        // The outcome of opening is not looked at: true means that the blank file was handed over.
        openDocument(blank);
        return true;
    }
    return false;
}

} // namespace

// The first SetupWindowObject call serves the document that the view already holds, the connection
// every later one. QtWebKit drops added objects when it clears the window object, so without the
// connection the page would lose the API at its next load. The object has no parent, so whoever
// creates it must also delete it.
KHomePageJSApi::KHomePageJSApi(QWebView* view, KHomepageServices* services)
    : QObject(nullptr)
    , m_webView(view)
    , m_services(services)
{
    SetupWindowObject();
    connect(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &KHomePageJSApi::SetupWindowObject);
}

KHomePageJSApi::~KHomePageJSApi() = default;

void KHomePageJSApi::setFinishHandler(std::function<void()> handler)
{
    // Replaces an earlier handler; an empty one turns the report off.
    m_finishHandler = std::move(handler);
}

// Never null as long as the services keep their promise, so callers use the result unchecked.
// Without services, all API objects share one default-made set of records, which lives until the
// program ends.
KDownloadRecords* KHomePageJSApi::records() const
{
    static KDownloadRecords none;
    return m_services ? m_services->downloadRecords() : &none;
}

KActionBudget* KHomePageJSApi::actions() const
{
    return m_webView ? KActionBudget::of(m_webView) : nullptr;
}

bool KHomePageJSApi::mayAct(const char* action) const
{
    return allowed(actions(), action);
}

// Both conditions are checked anew on each call, because the frame may have moved to another
// document since the last one. Not const, because it notes that a refusal has been logged.
bool KHomePageJSApi::mayReadPrivateData()
{
    QWebFrame* frame = m_webView ? m_webView->page()->mainFrame() : nullptr;
    // Over plain http from another machine, anyone on the way may have written the page.
    if (frame && KTrustedDocument::isTrusted(frame) && KTrustedDocument::isSecureContext(frame))
        return true;
    // Only the first refusal of this object's life is logged, so a page that keeps asking cannot
    // fill the log. User name, password and query are cut from the logged address.
    if (!m_privateRefusalLogged) {
        m_privateRefusalLogged = true;
        qCWarning(lcJsApi) << "refused the recent documents and downloads to a page that is not served securely:"
                           << (frame ? frame->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) : QString());
    }
    return false;
}

// Runs for each new window object, so trust is decided per document: a page from elsewhere in the
// same view finds no homepageapi on its window.
void KHomePageJSApi::SetupWindowObject()
{
    if (!m_webView)
        return;
    QWebFrame* frame = m_webView->page()->mainFrame();
    if (KTrustedDocument::isTrusted(frame))
        frame->addToJavaScriptWindowObject(QStringLiteral("homepageapi"), this);
}

QVariant KHomePageJSApi::GetChannelID()
{
    return tav::GetCollectDetail(2);
}

QVariant KHomePageJSApi::OpenDir(QVariant wdid)
{
    return KTemplateFileOps(*records(), actions()).openDir(wdid);
}

QVariant KHomePageJSApi::OpenFileOrFileSet(QVariant wdid, QVariant isFileSet)
{
    return KTemplateFileOps(*records(), actions()).openFileOrFileSet(wdid, isFileSet);
}

QVariant KHomePageJSApi::GetDownList(QVariant count)
{
    // toInt() gives 0 for a value that is no number, so "abc" asks for 0 entries.
    return records()->downListJson(count.toInt());
}

QVariant KHomePageJSApi::GetLocalList(QVariant count)
{
    return records()->localListJson(count.toInt());
}

QVariant KHomePageJSApi::GetDisplayList(QVariant count)
{
    return records()->displayListJson(count.toInt());
}

// The answer is the text "1" or "0", not a boolean. In a script the text "0" counts as true, so
// the page must compare it. An id without a recorded path gives "0", and a folder at the path
// counts as existing.
QVariant KHomePageJSApi::IsFileExistent(QVariant wdid)
{
    const QString path = records()->localPath(wdid.toString());
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    return exists ? QStringLiteral("1") : QStringLiteral("0");
}

void KHomePageJSApi::SetUserAgent(QVariant userAgent)
{
    m_userAgent = userAgent;
}

QVariant KHomePageJSApi::GetUserAgent()
{
    // An empty text counts as not set, so SetUserAgent("") leads back to the default. The default
    // is stored, and later calls return the same value.
    if (m_userAgent.toString().isEmpty())
        m_userAgent = QStringLiteral("quireo");
    return m_userAgent;
}

void KHomePageJSApi::onFinished(QVariant isOk)
{
    // The page's verdict is ignored: the handler runs on every report, also for a page that says
    // it failed.
    Q_UNUSED(isOk);
    if (m_services && m_finishHandler)
        m_finishHandler();
}

// The answer is ['error'] without services, ['ok'] when the dialog is cancelled and the page gave
// no default, ['accessDeny'] for a folder that cannot be written, and otherwise the folder with
// its free bytes.
QVariant KHomePageJSApi::selectDir(QVariant strDefaultDir)
{
    if (!m_services)
        return oneWord(kError);
    const QString defaultDir = strDefaultDir.toString();
    // The view lives in the tab's page, which parents the dialog.
    QWidget* parent = m_webView ? m_webView->parentWidget() : nullptr;
    // The dialog runs its own event loop, in which the view or this object may go away. The code
    // after it uses only locals, static functions and the shared folder list; keep it free of
    // members.
    QString dir = QFileDialog::getExistingDirectory(parent, tr("Choose the Template Folder"), defaultDir,
                                                    QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    const bool accepted = !dir.isEmpty();
    if (!accepted)
        dir = defaultDir;
    if (dir.isEmpty())
        return oneWord(kOk);
    // This test has to come before accept(), so that only a folder that can be written is
    // remembered as the user's choice.
    if (!isDirWritable(dir))
        return oneWord(kAccessDeny);
    // Only the user's own answer: the default of a cancelled dialog is the page's text.
    if (accepted)
        KAcceptedFolders::instance().accept(dir);
    // The number travels as text: 1048576 free bytes in /home/a/t give
    // ['ok','/home/a/t','1048576'].
    return KTextArray::fill(QStringLiteral("['%1','%2','%3']"),
                            {kOk, dir, QString::number(freeDiskBytes(dir))});
}

QVariant KHomePageJSApi::setTemplateDownDir(QVariant strPath)
{
    // A folder the user picked in selectDir passes here because accept() remembered it. What gets
    // stored is the folder the check returns, never the page's text itself.
    const QString folder = permittedTemplateFolder(strPath.toString());
    if (folder.isEmpty()) {
        qCWarning(lcJsApi) << "refused a template folder that the user did not choose:" << strPath.toString();
        return false;
    }
    setTemplateDownPath(folder);
    return true;
}

QVariant KHomePageJSApi::resetTemplateDownDir()
{
    // Needs no permission check, since no part of the path comes from the page.
    setTemplateDownPath(defaultTemplateDir().absolutePath());
    return true;
}

QVariant KHomePageJSApi::getTemplateDownDir()
{
    const QString dir = templateDownPath(defaultTemplateDir().absolutePath());
    // A folder that does not exist yet is reported with 0 free bytes.
    return KTextArray::fill(QStringLiteral("['%1','%2']"), {dir, QString::number(freeDiskBytes(dir))});
}

QVariant KHomePageJSApi::getDefaultTemplateDownDir()
{
    return defaultTemplateDir().absolutePath();
}

QVariant KHomePageJSApi::cancelTemplateDown(QVariant strWdid)
{
    if (!m_services)
        return false;
    return records()->cancel(strWdid.toString());
}

QVariant KHomePageJSApi::setAutoStartTemplate(QVariant isStart)
{
    if (!m_services)
        return false;
    // The page's switch is the opposite of the stored setting: true from the page stores false for
    // starting with a blank document. getAutoStartTemplate turns it back, so the two must change
    // together.
    setStartWithBlank(!isStart.toBool());
    return true;
}

QVariant KHomePageJSApi::getAutoStartTemplate()
{
    if (!m_services)
        return false;
    return !startWithBlank();
}

QVariant KHomePageJSApi::openPath(QVariant strPath)
{
    // Only an existing folder passes. A file is refused, because the desktop would open it with
    // its application instead of showing a folder.
    const QFileInfo info(strPath.toString());
    if (strPath.toString().isEmpty() || !info.exists() || !info.isDir())
        return false;
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // mayAct stands last, so an address that is not valid costs no draw.
    if (!url.isValid() || !mayAct("openPath"))
        return false;
    return QDesktopServices::openUrl(url);
}

QVariant KHomePageJSApi::openUrl(QVariant strUrl)
{
    const QUrl url(strUrl.toString());
    // An address the system opener refuses draws nothing.
    if (url.isValid() && isExternalAddress(url) && !mayAct("openUrl"))
        return false;
    // An address that skipped the draw above comes here as well, and the opener's own answer goes
    // back to the page.
    return openUrlExternally(url);
}

QVariant KHomePageJSApi::createShortcut(QVariant strName, QVariant strLinkUrl, QVariant strPicUrl, QVariant strDesc)
{
    // True means only that the request was taken; the page learns the real outcome from the
    // shortcutresult event. Without services the answer is also true, but no event follows.
    if (!m_services)
        return true;
    const QString name = strName.toString();
    const QString linkUrl = strLinkUrl.toString();
    const QString picUrl = strPicUrl.toString();
    // A shortcut the creator refuses makes nothing, and draws nothing.
    const bool accepted = KDesktopShortcut::isAcceptedName(name) && KDesktopShortcut::webAddress(linkUrl).isValid()
                          && KDesktopShortcut::webAddress(picUrl).isValid();
    // A name or address that is not accepted is still passed on without a draw, so that its
    // outcome can be reported like any other.
    if (accepted && !mayAct("createShortcut"))
        return false;
    // The callback may run after this object is deleted. The guarded pointer is null by then, and
    // the name is held as a copy because the slot's locals are gone.
    QPointer<KHomePageJSApi> self(this);
    m_services->createShortcut(name, linkUrl, picUrl, strDesc.toString(), [self, name](const KShortcutOutcome& outcome) {
        if (self)
            self->reportShortcut(name, outcome);
    });
    return true;
}

QString KHomePageJSApi::shortcutEventScript(const QString& name, const KShortcutOutcome& outcome)
{
    // Stays empty for Created only. The cases are listed without a default, so that a compiler can
    // warn when a new result is added and not handled here.
    QString reason;
    switch (outcome.result) {
    case KShortcutOutcome::Created: break;
    case KShortcutOutcome::Refused: reason = QStringLiteral("refused"); break;
    case KShortcutOutcome::NoPicture: reason = QStringLiteral("picture"); break;
    case KShortcutOutcome::NoDesktop: reason = QStringLiteral("desktop"); break;
    case KShortcutOutcome::NotWritten: reason = QStringLiteral("write"); break;
    }
    const bool created = outcome.result == KShortcutOutcome::Created;
    // Only the file name goes to the page, not the folder it lies in. A failed write for the name
    // A gives {"created":false,"file":"","name":"A","reason":"write"}.
    const QJsonObject detail {{QStringLiteral("name"), name},
                              {QStringLiteral("created"), created},
                              {QStringLiteral("file"), created ? QFileInfo(outcome.path).fileName() : QString()},
                              {QStringLiteral("reason"), reason}};
    const QString json = QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact));
    // Parsed from a string literal: the name is the page's, and JSON leaves U+2028 raw.
    return QStringLiteral("(function (d) { var e = document.createEvent('CustomEvent');"
                          " e.initCustomEvent('shortcutresult', false, false, d); window.dispatchEvent(e); })"
                          "(JSON.parse('%1'))")
        .arg(KTextArray::escape(json));
}

// Runs when the service is done, which can be after the slot has returned, so both the view and
// the trust in its document are checked again. If either fails, the event is dropped.
void KHomePageJSApi::reportShortcut(const QString& name, const KShortcutOutcome& outcome)
{
    if (!m_webView)
        return;
    // The page may have moved on to another site meanwhile.
    QWebFrame* frame = m_webView->page()->mainFrame();
    if (KTrustedDocument::isTrusted(frame))
        frame->evaluateJavaScript(shortcutEventScript(name, outcome));
}

QVariant KHomePageJSApi::localstorageAdd(QVariant strKey, QVariant strVal, QVariant strStamp)
{
    return KLocalStorage::instance()->add(strKey.toString(), strVal.toString(), strStamp.toString());
}

QVariant KHomePageJSApi::localstorageDel(QVariant strKey)
{
    return KLocalStorage::instance()->remove(strKey.toString());
}

QVariant KHomePageJSApi::localstorageSet(QVariant strKey, QVariant strVal, QVariant strStamp)
{
    return KLocalStorage::instance()->set(strKey.toString(), strVal.toString(), strStamp.toString());
}

QVariant KHomePageJSApi::localstorageGet(QVariant strKey)
{
    QString value;
    QString stamp;
    KLocalStorage::instance()->get(strKey.toString(), value, stamp);
    // A missing key and an entry whose value and stamp are both empty look the same to the page.
    // An empty value with the stamp 7 still gives ['', '7'].
    if (value.isEmpty() && stamp.isEmpty())
        return QStringLiteral("[]");
    return KTextArray::fill(QStringLiteral("['%1', '%2']"), {value, stamp});
}

QVariant KHomePageJSApi::skivLogin()
{
    return KSkivBridge::skivLogin();
}

QVariant KHomePageJSApi::skivLogout()
{
    return KSkivBridge::skivLogout();
}

QVariant KHomePageJSApi::skivCheckLogined()
{
    return KSkivBridge::skivCheckLogined();
}

QVariant KHomePageJSApi::skivOpenVipUrl(QVariant callbackUrl)
{
    return KSkivBridge::skivOpenVipUrl(callbackUrl.toString(), actions());
}

QVariant KHomePageJSApi::GetApplications()
{
    QJsonArray list;
    const KxSuiteApplication* current = KxSuiteApplications::current();
    // The loop variable must stay a reference: "current" is found by comparing addresses, and a
    // copy would never equal the pointer from current().
    for (const KxSuiteApplication& app : KxSuiteApplications::all()) {
        list.append(QJsonObject {
            {QStringLiteral("name"), app.name},
            {QStringLiteral("title"), app.title()},
            {QStringLiteral("documentSuffixes"), QJsonArray::fromStringList(app.documentSuffixes)},
            {QStringLiteral("templateSuffixes"), QJsonArray::fromStringList(app.templateSuffixes)},
            {QStringLiteral("mimeTypes"), QJsonArray::fromStringList(app.mimeTypes)},
            {QStringLiteral("current"), &app == current},
            {QStringLiteral("installed"), QFileInfo(app.executable()).isFile()},
        });
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QVariant KHomePageJSApi::GetUserTemplates(QVariant count)
{
    // A refusal has the shape of an ordinary empty answer, here and in the slots below: "[]" for a
    // list, an empty text for the folder, false for an action. The page's parsing therefore works
    // either way.
    if (!mayReadPrivateData())
        return QStringLiteral("[]");
    return KUserTemplateOps::templatesJson(count);
}

QVariant KHomePageJSApi::GetUserTemplateFolder()
{
    if (!mayReadPrivateData())
        return QString();
    return KUserTemplateOps::folder();
}

QVariant KHomePageJSApi::NewFromUserTemplate(QVariant path)
{
    if (!mayReadPrivateData())
        return false;
    return KUserTemplateOps::newFrom(path, actions());
}

QVariant KHomePageJSApi::RemoveUserTemplate(QVariant path)
{
    if (!mayReadPrivateData())
        return false;
    return KUserTemplateOps::remove(path, actions());
}

// Needs no check for private data: the list comes from a folder beside the configuration file, not
// from the user's documents.
QVariant KHomePageJSApi::GetIncludedTemplates()
{
    return KIncludedTemplates::json();
}

QVariant KHomePageJSApi::OpenIncludedTemplate(QVariant id)
{
    return KIncludedTemplates::open(id, actions());
}

QVariant KHomePageJSApi::OpenDocumentDialog()
{
    KxMainWindow* window = KxApplication::instance() ? KxApplication::instance()->currentMainWindow() : nullptr;
    // A missing window is found before the budget is asked, so it costs no draw.
    if (!window) {
        qCWarning(lcJsApi) << "no window to open documents in";
        return false;
    }
    if (!mayAct("OpenDocumentDialog"))
        return false;
    return window->openWithDialog();
}

QVariant KHomePageJSApi::GetRecentDocuments(QVariant count)
{
    if (!mayReadPrivateData())
        return QStringLiteral("[]");
    return KRecentDocumentOps().documentsJson(count);
}

QVariant KHomePageJSApi::OpenRecentDocument(QVariant path)
{
    if (!mayReadPrivateData())
        return false;
    // The list decides inside open(); a path it refuses gets its draw back.
    KActionBudget* budget = actions();
    // Drawing first means that an exhausted budget stops the call before the list is even asked. A
    // failed open then takes one draw and returns one, so it costs nothing in the end.
    if (!allowed(budget, "OpenRecentDocument"))
        return false;
    const bool opened = KRecentDocumentOps().open(path);
    if (!opened)
        budget->giveBack();
    return opened;
}

QVariant KHomePageJSApi::RemoveRecentDocument(QVariant path)
{
    if (!mayReadPrivateData())
        return false;
    return KRecentDocumentOps().remove(path);
}

QVariant KHomePageJSApi::PinRecentDocument(QVariant path, QVariant pinned)
{
    if (!mayReadPrivateData())
        return false;
    return KRecentDocumentOps().pin(path, pinned);
}

QVariant KHomePageJSApi::GetDownloadHistory(QVariant count)
{
    if (!mayReadPrivateData())
        return QStringLiteral("[]");
    return KDownloadHistory::json(count);
}

QVariant KHomePageJSApi::OpenDownloadedFile(QVariant path)
{
    KActionBudget* budget = actions();
    if (!allowed(budget, "OpenDownloadedFile"))
        return false;
    const bool opened = KDownloadHistory::open(path);
    // Reached only after allowed() returned true, so budget is not null. A path outside the
    // history or a file that is gone returns the draw.
    if (!opened)
        budget->giveBack();
    return opened;
}

QVariant KHomePageJSApi::ShowDownloadedFile(QVariant path)
{
    KActionBudget* budget = actions();
    if (!allowed(budget, "ShowDownloadedFile"))
        return false;
    const bool shown = KDownloadHistory::show(path);
    if (!shown)
        budget->giveBack();
    return shown;
}

QVariant KHomePageJSApi::NewDocument(QVariant app)
{
    return newDocumentOf(app, actions());
}

bool KHomePageJSApi::isDirWritable(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    // mkpath also makes missing parent folders, and what it makes stays even if the probe below
    // fails.
    if (!dir.exists() && !QDir().mkpath(path)) {
        qCWarning(lcJsApi) << "cannot create the folder" << path;
        return false;
    }
    // A name that does not exist yet: a homepage.template of the user's stays as it is.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral("homepage.template.XXXXXX")));
    if (!probe.open()) {
        qCWarning(lcJsApi) << "cannot write in" << path << ":" << probe.errorString();
        return false;
    }
    return true;
}

quint64 KHomePageJSApi::freeDiskBytes(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return 0;
    const qint64 bytes = KxDiskSpace::bytesAvailable(path);
    // The sign is tested before the cast, since -1 as quint64 would read as 18446744073709551615
    // free bytes.
    return bytes > 0 ? quint64(bytes) : 0;
}
