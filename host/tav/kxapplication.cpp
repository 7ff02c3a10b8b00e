/*
 * Takes a process of the suite from its command line to a running application and down again. The
 * constructor either hands its files to another instance and stops early, or goes on to take the
 * run lock and set the interface language; handedOver() tells the two apart, and after a hand-over
 * the later members stay unset. From then on the object tracks the main windows, shows message
 * boxes with numeric styles and answers, closes the windows on a quit signal, and turns settings
 * and locale names into numeric language ids.
 */
#include "tav/kxapplication.h"

#include "kxactiontarget.h"
#include "kxcommandline.h"
#include "kxprocesssignals.h"
#include "kxrecentrecorder.h"
#include "kxrunlock.h"
#include "kxsingleinstance.h"
#include "kxstyle.h"
#include "kxuilanguage.h"
#include "tav/kapplibraries.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxstartup.h"
#include "tav/kxsuiteapplications.h"
#include "tav/tav.h"
#include "tav/tavversion.h"
#include "tavlog.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStyleFactory>
#include <QVariant>

namespace {
QString systemUiLocale()
{
    // The process's environment: it does not change while the shell runs.
    static const QString name = [] {
        const QLocale system = QLocale::system();
        // The first preferred interface language, or the locale's own name if the system lists
        // none.
        return system.uiLanguages().value(0, system.name());
    }();
    return name;
}
} // namespace

KxApplication::KxApplication(int& argc, char** argv, StartMode mode) : KApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("brenmoor"));
    setApplicationVersion(QStringLiteral(TAV_VERSION));
    // Before any widget exists; the style stays the one Qt chose or -style named.
    if (QStyle* chosen = QStyleFactory::create(style()->objectName()))
        setStyle(new KxStyle(chosen));
    // argv[0] as started: applicationFilePath() resolves the sq and prz links to vrd.
    const KxCommandLine commandLine = KxCommandLine::parse(argc, argv);
    for (const QString& error : commandLine.errors)
        qCWarning(lcTavShell).noquote() << error;
    setApplicationName(commandLine.appName);
    m_langArg = commandLine.lang;
    m_startup = std::make_unique<KxStartup>(commandLine.files, commandLine.appMode);
    m_actionTarget = std::make_unique<KxActionTarget>(nullptr);
    m_serviceStart = commandLine.service;

    const KxSuiteApplication* suite = KxSuiteApplications::byName(applicationName());
    // An unknown application name or an app mode other than 0 skips the claim, and
    // singleInstance() then returns null.
    if (mode == StartMode::OneProcess && suite && commandLine.appMode == 0) {
        KxInstanceRequest request = KxInstanceRequest::open(commandLine.files);
        request.takeLaunchEnvironment();
        m_instance = std::make_unique<KxSingleInstance>(*suite);
        const KxSingleInstance::Role role = m_instance->claim(request);
        // Copied now, because m_instance is reset below in two of the outcomes while startRoute()
        // must still answer.
        m_startRoute = m_instance->how();
        // Returning here leaves the run lock alone, so a process that only passed its files on
        // does not count as a run of its own.
        if (role == KxSingleInstance::Role::HandedOver) {
            m_handedOver = true;
            m_instance.reset();
            return;
        }
        // The start goes on as usual, just without an instance object.
        if (role == KxSingleInstance::Role::Alone) {
            qCWarning(lcTavShell).noquote() << "runs on its own:" << m_startRoute;
            m_instance.reset();
        }
    }

    m_runLock = std::make_unique<KxRunLock>(applicationName());
    m_crashed = m_runLock->previousRunCrashed();

    // Registered, not loaded: whoever needs the library loads it on first use.
    const QString driftcase = tav::applicationDirPath() + QStringLiteral("/libdriftcase.so");
    if (QFileInfo::exists(driftcase))
        libraries()->registerLibrary(QStringLiteral("driftcase"), driftcase);

    // Before any window exists, so that every text is made in the interface language.
    m_uiLanguage = std::make_unique<KxUiLanguage>(KxApplication::uiLanguageId());
}

KxApplication::~KxApplication()
{
    // The documents of the last moments go into the desktop's list too.
    KxRecentRecorder::writePendingAtQuit();
    // The signal source goes first, so that no quit request reaches onQuitSignal while the rest is
    // taken down.
    m_signals.reset();
    m_instance.reset();
    // Released last: a crash anywhere before this point counts as one.
    m_runLock.reset();
}

KxApplication* KxApplication::instance()
{
    return qobject_cast<KxApplication*>(QCoreApplication::instance());
}

KxStartup* KxApplication::startupInfo() const
{
    return m_startup.get();
}

bool KxApplication::handedOver() const
{
    return m_handedOver;
}

QString KxApplication::startRoute() const
{
    return m_startRoute;
}

KxSingleInstance* KxApplication::singleInstance() const
{
    return m_instance.get();
}

bool KxApplication::isServiceStart() const
{
    return m_serviceStart;
}

bool KxApplication::checkCrash() const
{
    return m_crashed;
}

int KxApplication::uiLanguageId() const
{
    return languageIdFor(m_langArg);
}

int KxApplication::languageIdFor(int langArgument)
{
    // resolveLanguageId would give the same answer; returning here spares reading the stored
    // setting.
    if (langArgument > 0)
        return langArgument;
    return resolveLanguageId(0, KxCommonSettings::storedValue(QStringLiteral("uiLanguageId")), systemUiLocale());
}

KxMainWindow* KxApplication::currentMainWindow() const
{
    // The active window comes first, so a dialog belonging to window B yields B even if m_current
    // is A. After that comes the window last added or set as current, then the newest in the list,
    // and null if there is none.
    if (QWidget* active = activeWindow()) {
        if (KxMainWindow* window = findRelativeMainWindowX(active))
            return window;
    }
    if (m_current)
        return m_current;
    return m_windows.isEmpty() ? nullptr : m_windows.last();
}

KxMainWindow* KxApplication::findRelativeMainWindowX(QWidget* widget) const
{
    // Starts with the widget itself and climbs through its parents, past window borders, so a
    // dialog finds the main window it was parented to. Null gives null.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<KxMainWindow*>(w))
            return window;
    }
    return nullptr;
}

QList<KxMainWindow*> KxApplication::mainWindows() const
{
    return m_windows;
}

KxMainWindow* KxApplication::createMainWindow()
{
    auto* window = new KxMainWindow;
    // The window deletes itself when closed, so a caller must not keep the returned pointer beyond
    // that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->restoreWindowGeometry();
    window->createCommands();
    return window;
}

void KxApplication::deleteMainWindows()
{
    // Iterates over a copy, since removeMainWindow changes m_windows and may be called while a
    // window is being destroyed.
    const QList<KxMainWindow*> windows = m_windows;
    qDeleteAll(windows);
}

void KxApplication::postStartupEvent(KxMainWindow* window)
{
    // Posted, not sent: the window handles it once control is back in the event loop, after the
    // caller has finished its own steps. The event queue owns the event.
    if (window)
        postEvent(window, new QEvent(QEvent::Type(StartupEventType)));
}

int KxApplication::messageBox(const QString& text, unsigned int style)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The style packs three fields: 0xf0 picks the icon, 0x0f the buttons, 0x300 the default
    // button. So 0x124 shows a question with Yes and No, has No as default, and returns 6 or 7.
    switch (style & 0xf0) {
    case 0x10: icon = QMessageBox::Critical; break;
    case 0x20: icon = QMessageBox::Question; break;
    case 0x30: icon = QMessageBox::Warning; break;
    case 0x40: icon = QMessageBox::Information; break;
    default: break;
    }
    struct Choice { QMessageBox::StandardButton button; int answer; };
    QList<Choice> choices;
    switch (style & 0x0f) {
    case 1: choices = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}}; break;
    case 2: choices = {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}}; break;
    case 3: choices = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}}; break;
    case 4: choices = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}}; break;
    case 5: choices = {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}}; break;
    default: choices = {{QMessageBox::Ok, 1}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    QMessageBox box(icon, applicationDisplayName(), text, buttons, currentMainWindow());
    // Default-button bits of the style: 0x100 second, 0x200 third.
    const int defaultIndex = qBound(0, int((style >> 8) & 0x3), choices.size() - 1);
    box.setDefaultButton(choices.at(defaultIndex).button);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const Choice& c : choices) {
        if (c.button == pressed)
            return c.answer;
    }
    // Closed without a button: Cancel where there is one, else the only button.
    for (const Choice& c : choices) {
        if (c.button == QMessageBox::Cancel)
            return c.answer;
    }
    // Abort/Retry/Ignore and Yes/No have no Cancel, yet give 2 here, so callers of those styles
    // must expect 2 besides the listed answers.
    return choices.size() == 1 ? choices.first().answer : 2;
}

IActionTarget* KxApplication::actionTarget() const
{
    return m_actionTarget.get();
}

void KxApplication::installSignalHandlers()
{
    // A repeated call keeps the handlers that are already there.
    if (m_signals)
        return;
    m_signals = std::make_unique<KxProcessSignals>();
    connect(m_signals.get(), &KxProcessSignals::quitRequested, this, &KxApplication::onQuitSignal);
}

void KxApplication::onQuitSignal()
{
    closeAllWindows();
    // A window whose user kept unsaved changes stays, and the run with it.
    for (KxMainWindow* window : qAsConst(m_windows)) {
        // Visibility decides, not presence in the list: a closed window can still be in m_windows,
        // because WA_DeleteOnClose deletes it later, from the event loop.
        if (window->isVisible())
            return;
    }
    quit();
}

int KxApplication::lcidForLocale(const QString& localeName)
{
    // Brings the spellings of a locale to one form: "zh-Hant_TW.UTF-8" becomes "zh_hant_tw", with
    // language "zh" and the rest "hant" and "tw"; "de_DE@euro" becomes "de_de".
    QString name = localeName.trimmed().toLower();
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    const QStringList rest = name.section(QLatin1Char('_'), 1).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (language == QLatin1String("zh")) {
        // Any later part may mark the traditional script, so zh_TW and zh-Hant both give 1028,
        // while plain zh and zh_CN give 2052.
        for (const char* traditional : {"tw", "hk", "mo", "hant"}) {
            if (rest.contains(QLatin1String(traditional)))
                return 1028;
        }
        return 2052;
    }
    static const struct { const char* language; int lcid; } known[] = {
        {"en", 1033}, {"ja", 1041}, {"de", 1031}, {"fr", 1036}, {"ru", 1049},
    };
    for (const auto& k : known) {
        if (language == QLatin1String(k.language))
            return k.lcid;
    }
    // 0 means an unlisted language; resolveLanguageId turns it into 1033.
    return 0;
}

QLocale KxApplication::localeForLanguageId(int languageId)
{
    // resolveLanguageId lets through ids that have no case here, from the command line or the
    // setting; those get the US English locale.
    switch (languageId) {
    case 2052: return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    case 1028: return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    case 1041: return QLocale(QLocale::Japanese, QLocale::Japan);
    case 1031: return QLocale(QLocale::German, QLocale::Germany);
    case 1036: return QLocale(QLocale::French, QLocale::France);
    case 1049: return QLocale(QLocale::Russian, QLocale::Russia);
    default: return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

int KxApplication::resolveLanguageId(int langArgument, const QVariant& setting, const QString& localeName)
{
    if (langArgument > 0)
        return langArgument;
    bool ok = false;
    const int fromSetting = setting.toString().trimmed().toInt(&ok);
    // An unset or non-numeric setting fails the conversion, and 70000 exceeds the 16-bit limit;
    // both leave the choice to the locale. A stored "2052" is taken as it is.
    if (ok && fromSetting > 0 && fromSetting <= 0xffff)
        return fromSetting;
    const int fromLocale = lcidForLocale(localeName);
    return fromLocale ? fromLocale : 1033;
}

void KxApplication::addMainWindow(KxMainWindow* window)
{
    // Adding a window again does not list it twice, but still makes it the current one.
    if (!m_windows.contains(window))
        m_windows.append(window);
    m_current = window;
}

void KxApplication::removeMainWindow(KxMainWindow* window)
{
    m_windows.removeAll(window);
    // Without this, currentMainWindow() could return a window that has gone; with null it falls
    // back to the last one in the list.
    if (m_current == window)
        m_current = nullptr;
}

void KxApplication::setCurrentMainWindow(KxMainWindow* window)
{
    m_current = window;
}
