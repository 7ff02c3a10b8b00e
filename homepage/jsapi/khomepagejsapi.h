#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class KActionBudget;
class KDownloadRecords;
class KHomepageServices;
struct KShortcutOutcome;
class QString;
class QWebView;

// The page's API object "homepageapi": its public slots are the methods a
// script on the homepage calls. It is placed only into the homepage's own
// documents (see KTrustedDocument). Results are script booleans or strings;
// a text array is a string such as "['ok','/path','123']". What a method
// makes happen outside the view draws on the view's KActionBudget; the
// user's recent documents, downloads and templates go only to a secure
// context.
class KHomePageJSApi : public QObject
{
    Q_OBJECT
public:
    // view must not be null; neither view nor services is owned. Without
    // services the methods that need them answer as the table says for a
    // missing plugin object.
    KHomePageJSApi(QWebView* view, KHomepageServices* services);
    ~KHomePageJSApi() override;

    // Runs when the page reports that it has finished loading (onFinished).
    void setFinishHandler(std::function<void()> handler);

    // Whether the folder exists or can be created, and a file can be created
    // in it. Probes with a new temporary file; a file of the user's is never touched.
    static bool isDirWritable(const QString& path);
    // Bytes available to the user on the volume of an existing folder, else 0.
    static quint64 freeDiskBytes(const QString& path);
    // The script that tells the page how a createShortcut call ended: a
    // "shortcutresult" event on window, its detail {name, created, file, reason}.
    static QString shortcutEventScript(const QString& name, const KShortcutOutcome& outcome);

public slots:
    void SetupWindowObject();
    QVariant GetChannelID();
    QVariant OpenDir(QVariant wdid);
    QVariant OpenFileOrFileSet(QVariant wdid, QVariant isFileSet);
    QVariant GetDownList(QVariant count);
    QVariant GetLocalList(QVariant count);
    QVariant GetDisplayList(QVariant count);
    QVariant IsFileExistent(QVariant wdid);
    void SetUserAgent(QVariant userAgent);
    QVariant GetUserAgent();
    void onFinished(QVariant isOk);
    QVariant selectDir(QVariant strDefaultDir);
    QVariant setTemplateDownDir(QVariant strPath);
    QVariant resetTemplateDownDir();
    QVariant getTemplateDownDir();
    QVariant getDefaultTemplateDownDir();
    QVariant cancelTemplateDown(QVariant strWdid);
    QVariant setAutoStartTemplate(QVariant isStart);
    QVariant getAutoStartTemplate();
    QVariant openPath(QVariant strPath);
    QVariant openUrl(QVariant strUrl);
    QVariant createShortcut(QVariant strName, QVariant strLinkUrl, QVariant strPicUrl, QVariant strDesc);
    QVariant localstorageAdd(QVariant strKey, QVariant strVal, QVariant strStamp);
    QVariant localstorageDel(QVariant strKey);
    QVariant localstorageSet(QVariant strKey, QVariant strVal, QVariant strStamp);
    QVariant localstorageGet(QVariant strKey);
    QVariant skivLogin();
    QVariant skivLogout();
    QVariant skivCheckLogined();
    QVariant skivOpenVipUrl(QVariant callbackUrl);
    QVariant GetRecentDocuments(QVariant count);
    QVariant OpenRecentDocument(QVariant path);
    QVariant RemoveRecentDocument(QVariant path);
    QVariant PinRecentDocument(QVariant path, QVariant pinned);
    QVariant GetDownloadHistory(QVariant count);
    QVariant OpenDownloadedFile(QVariant path);
    QVariant ShowDownloadedFile(QVariant path);
    QVariant NewDocument(QVariant app);
    QVariant GetApplications();
    QVariant GetUserTemplates(QVariant count);
    QVariant GetUserTemplateFolder();
    QVariant NewFromUserTemplate(QVariant path);
    QVariant RemoveUserTemplate(QVariant path);
    QVariant GetIncludedTemplates();
    QVariant OpenIncludedTemplate(QVariant id);
    QVariant OpenDocumentDialog();

private:
    Q_DISABLE_COPY(KHomePageJSApi)

    KDownloadRecords* records() const;
    // The view's budget; null once the view is gone, which refuses every action.
    KActionBudget* actions() const;
    bool mayAct(const char* action) const;
    // Whether the main frame's document may have the user's own documents.
    bool mayReadPrivateData();
    void reportShortcut(const QString& name, const KShortcutOutcome& outcome);

    QPointer<QWebView> m_webView;
    KHomepageServices* m_services;
    std::function<void()> m_finishHandler;
    QVariant m_userAgent;
    bool m_privateRefusalLogged = false;
};
