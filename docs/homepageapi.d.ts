// What the suite's homepage view offers the scripts of its pages: the page
// API object `homepageapi`, the object `KJsFunctions`, and the function
// `notifyIsLogined` that a page defines for the suite to call.
// docs/page-api.md describes each of them, with examples.
//
// An ES5 page script is checked against these declarations with
//     tsc --noEmit --allowJs --checkJs --lib dom,es5 --target es5 \
//         docs/homepageapi.d.ts your-page.js
//
// Both objects exist only in the homepage's own documents, and only in the
// view's main frame; elsewhere they are undefined.

/** The first text of most text arrays, and the whole answer of skivLogin and skivLogout. */
type HomepageStatusWord = 'ok' | 'error' | 'accessDeny' | 'skivNotExist';

/**
 * A text array: a script array literal of single-quoted texts, such as
 * "['ok','/home/ann/Templates','73400320']". Inside a text, backslash,
 * single quote, CR, LF, U+2028 and U+2029 are written \\ \' \r \n \u2028
 * \u2029; nothing else is escaped.
 */
type HomepageTextArray = string;

/**
 * A list text: a JSON array of objects, newest first. GetDownList answers the
 * empty text when no download runs.
 */
type HomepageListText = string;

/** A template's identifier in the list texts: a number when it is a plain decimal number of up to 15 digits, else a text. */
type HomepageListWdid = number | string;

/** One running download in GetDownList's text. */
interface HomepageDownListEntry {
    wdid: HomepageListWdid;
    /** Full path of the file the download makes. */
    name: string;
    /** Progress, "0" to "100", as decimal text. */
    percent: string;
}

/** One template downloaded in this run of the suite, in GetLocalList's text. */
interface HomepageLocalListEntry {
    wdid: HomepageListWdid;
    /** Full path of the downloaded file. */
    name: string;
}

/** One recently requested template, in GetDisplayList's text. */
interface HomepageDisplayListEntry {
    wdid: HomepageListWdid;
    /** Full path of the file, made or still to be made. */
    name: string;
    /** The running download's progress, or "100" when none runs for it. */
    percent: string;
    /** "1" when no file or folder is at name. */
    deleted: '0' | '1';
}

/** A JSON text: JSON.parse gives an array of objects, with real booleans and numbers. */
type HomepageJsonText = string;

/** One document in GetRecentDocuments' text. */
interface HomepageRecentDocument {
    /** The entry's title, else the file's name. */
    name: string;
    /** Full path of the file; the other recent-document methods take it back unchanged. */
    path: string;
    /** The suite application for the document's type, by its extension. */
    app: 'vrd' | 'sq' | 'prz';
    /** When a program last used the file, in milliseconds since 1970-01-01 UTC. */
    modified: number;
    /** False when the file is gone: show the entry greyed. */
    exists: boolean;
    pinned: boolean;
    /** file: address of the desktop's thumbnail, or "". Only local pages can show it. */
    thumbnail: string;
    /** The thumbnail as a data: address that any page can show, or "". */
    thumbnailData: string;
}

/** One of the user's own templates in GetUserTemplates' text. */
interface HomepageUserTemplate {
    /** Full path of the file; NewFromUserTemplate and RemoveUserTemplate take it back unchanged. */
    path: string;
    /** The file's name without its type. */
    name: string;
    app: 'vrd' | 'sq' | 'prz';
    /** The file's modification time, in milliseconds since 1970-01-01 UTC. */
    modified: number;
    /** A picture of its first page as a data: address, or "". */
    thumbnailData: string;
}

/** One of the suite's own templates in GetIncludedTemplates' text. */
interface HomepageIncludedTemplate {
    /** What OpenIncludedTemplate takes. */
    id: string;
    app: 'vrd' | 'sq' | 'prz';
    /** The template's file name. */
    file: string;
    /** A category in the store's terms, or "". */
    category: string;
    /** The store's identifier of the same template, or "". */
    wdid: string;
    /** The title in the pages' languages. */
    titles: { en: string; zh: string; ja: string };
    /** A small picture as a data: address, or "". */
    previewData: string;
}

/** One application of the suite in GetApplications' text. */
interface HomepageApplication {
    name: 'vrd' | 'sq' | 'prz';
    /** Its window title in the interface language. */
    title: string;
    /** File name suffixes, lower case, its own format first. */
    documentSuffixes: string[];
    /** templateSuffixes[i] makes documents of documentSuffixes[i]. */
    templateSuffixes: string[];
    mimeTypes: string[];
    /** True for the application that shows the page. */
    current: boolean;
    /** Its program is installed beside this one: NewDocument can reach it. */
    installed: boolean;
}

/** One downloaded template in GetDownloadHistory's text. */
interface HomepageDownloadHistoryEntry {
    /** Always a text here. */
    wdid: string;
    /** The name the download link gave, else the file's name. */
    name: string;
    /** Full path of the file. */
    path: string;
    /** Name of the category folder the file is in. */
    category: string;
    /** When the file was written, in milliseconds since 1970-01-01 UTC. */
    time: number;
    /** False when the file is gone from disk. */
    exists: boolean;
}

/** selectDir's answer. */
type HomepageSelectDirAnswer =
    | "['ok']"
    | "['accessDeny']"
    | "['error']"
    | `['ok','${string}','${number}']`;

/** getTemplateDownDir's answer: the folder in effect and its free bytes. */
type HomepageTemplateDirAnswer = `['${string}','${number}']`;

/** localstorageGet's answer: "[]", or value and stamp (note the blank after the comma). */
type HomepageStoreAnswer = '[]' | `['${string}', '${string}']`;

/** skivCheckLogined's answer: "['skivNotExist']", or "ok", logged in, session key, user information. */
type HomepageLoginAnswer = "['skivNotExist']" | `['ok','${'true' | 'false'}','${string}','${string}']`;

/**
 * The page API. Every call is synchronous. Fewer arguments than a method
 * takes make the call throw an Error; extra arguments are ignored. The
 * methods themselves never throw: failures come back as the answers below.
 * A method that acts outside the tab (a program, the browser, the file
 * manager, the desktop) follows the user's input: one call per press in the
 * tab, else at most 5 in 10 seconds; the others answer false.
 */
interface HomepageApi {
    // --- Page and tab ---

    /** Puts the object into the page again. Of no use to a page. */
    SetupWindowObject(): void;
    /** The product's distribution channel; empty when the product names none. */
    GetChannelID(): string;
    /** Keeps a value for GetUserAgent, of any type. It changes nothing that the view sends. */
    SetUserAgent(userAgent: string | number | boolean): void;
    /** The value kept by SetUserAgent, as it was given; "quireo" when none, or one without a text, was kept. */
    GetUserAgent(): string | number | boolean;
    /** Tells the tab that the page has loaded: the waiting page gives way to the homepage. */
    onFinished(isOk: boolean): void;

    // --- Downloaded templates ---

    /** Shows a downloaded template's file selected in the file manager. Always false; wdid must be a text. */
    OpenDir(wdid: string): false;
    /** Opens a downloaded template: a document in the suite (true), a collection with the system's program for zip files (whether one took it); false when wdid was not downloaded or its file is gone. */
    OpenFileOrFileSet(wdid: string | number, isFileSet: boolean): boolean;
    /** The running downloads, at most count; the empty text when none runs. */
    GetDownList(count: number): HomepageListText;
    /** The templates downloaded in this run, at most count. */
    GetLocalList(count: number): HomepageListText;
    /** The recently requested templates (at most 32 are kept), at most count. */
    GetDisplayList(count: number): HomepageListText;
    /** "1" when the template was downloaded in this run and its file is still there. */
    IsFileExistent(wdid: string | number): '1' | '0';
    /** Stops a running download; false when none runs for wdid. */
    cancelTemplateDown(strWdid: string | number): boolean;

    // --- Template folder ---

    /** Lets the user choose a folder, starting at strDefaultDir; tests that it can be written. */
    selectDir(strDefaultDir: string): HomepageSelectDirAnswer;
    /** Makes strPath the template folder: only the default folder, the one in effect, or one the user chose in selectDir's dialog in this run. */
    setTemplateDownDir(strPath: string): boolean;
    /** Makes the default folder the template folder again. Always true. */
    resetTemplateDownDir(): true;
    /** The template folder in effect and its free bytes. */
    getTemplateDownDir(): HomepageTemplateDirAnswer;
    /** The default template folder. */
    getDefaultTemplateDownDir(): string;

    // --- Start-up option ---

    /** Whether the suite starts with the homepage (true) or a blank document (false). */
    setAutoStartTemplate(isStart: boolean): boolean;
    /** Whether the suite starts with the homepage. */
    getAutoStartTemplate(): boolean;

    // --- Folders, addresses and desktop shortcuts ---

    /** Opens an existing folder in the file manager; whether the system took it. */
    openPath(strPath: string): boolean;
    /** Opens an http, https or mailto address with the system's program; false for any other. */
    openUrl(strUrl: string): boolean;
    /** Starts putting a shortcut to strLinkUrl on the desktop, with strPicUrl's picture as its icon. True at once, and a "shortcutresult" event on window tells how it ended; false, with no event, for one call too many without the user's input. */
    createShortcut(strName: string, strLinkUrl: string, strPicUrl: string, strDesc: string): boolean;

    // --- Key/value store ---

    /** Stores an entry, or changes the one of that key. */
    localstorageAdd(strKey: string, strVal: string, strStamp: string): boolean;
    /** Deletes an entry; true also when there was none. */
    localstorageDel(strKey: string): boolean;
    /** Changes an existing entry; true also when there is none (nothing is stored then). */
    localstorageSet(strKey: string, strVal: string, strStamp: string): boolean;
    /** The entry's value and stamp; "[]" when there is none. */
    localstorageGet(strKey: string): HomepageStoreAnswer;

    // --- Cloud account ---

    /** Opens the login window unless someone is logged in. */
    skivLogin(): 'ok' | 'error' | 'skivNotExist';
    /** Logs out of the cloud account. */
    skivLogout(): 'ok' | 'error' | 'skivNotExist';
    /** The login state, the session key and the user information. */
    skivCheckLogined(): HomepageLoginAnswer;
    /** Opens the account's member page, which returns to callbackUrl. */
    skivOpenVipUrl(callbackUrl: string): boolean;

    // --- Recent documents and history ---
    // A path must be a text that GetRecentDocuments (or, for the downloaded
    // templates, GetDownloadHistory) gave; any other is refused (false).
    // Only to an https page, a local page or one from this computer: over
    // plain http from elsewhere the lists are "[]" and the first three
    // below answer false.

    /**
     * The suite's recent documents of the desktop's list, pinned first, each part newest first, at most count
     * and never more than 100, in at most 8 MiB (later entries then come without thumbnails): HomepageRecentDocument[].
     * A large list that changed is read in the background: listen for 'recentdocumentschange'.
     */
    GetRecentDocuments(count: number): HomepageJsonText;
    /** Opens a listed document in the suite; false when it is not listed or its file is gone. */
    OpenRecentDocument(path: string): boolean;
    /** Takes a listed document off the desktop's list and unpins it; the file stays. */
    RemoveRecentDocument(path: string): boolean;
    /** Pins (true) or unpins (false) a listed document; kept across starts. A number counts as 0 or not 0. */
    PinRecentDocument(path: string, pinned: boolean | number): boolean;
    /** The templates downloaded in this and earlier runs, newest first, at most count and never more than 100: HomepageDownloadHistoryEntry[]. */
    GetDownloadHistory(count: number): HomepageJsonText;
    /** Opens a template of the download history as OpenFileOrFileSet opens one; false when it is not listed or its file is gone, or when no program took a collection. */
    OpenDownloadedFile(path: string): boolean;
    /** Shows a template of the download history selected in the file manager (later); false when it is not listed or its file is gone. */
    ShowDownloadedFile(path: string): boolean;

    // --- The user's own templates ---
    // Those of the desktop's Templates folder; only to a page served securely,
    // as the recent documents. A path must be a text that GetUserTemplates gave.

    /** The user's templates, newest first, at most count and never more than 100: HomepageUserTemplate[]. */
    GetUserTemplates(count: number): HomepageJsonText;
    /** The Templates folder's path; "" when the desktop names none. */
    GetUserTemplateFolder(): string;
    /** A new untitled document from a listed template in its application; the template is never written. */
    NewFromUserTemplate(path: string): boolean;
    /** Moves a listed template to the desktop's trash (never deletes it). Ask the user first. */
    RemoveUserTemplate(path: string): boolean;

    // --- The suite's included templates ---

    /** The templates installed with the suite: HomepageIncludedTemplate[]. */
    GetIncludedTemplates(): HomepageJsonText;
    /** A new untitled document from the included template with that id; false for another id. */
    OpenIncludedTemplate(id: string): boolean;

    // --- New documents ---

    /** Makes a new blank document in the suite application app; false for another value, or when that application is not installed. */
    NewDocument(app: 'vrd' | 'sq' | 'prz'): boolean;
    /** The shell's Open dialog, filtered to the suite's types and All files; what the user chooses opens in its application. False when nothing was chosen. */
    OpenDocumentDialog(): boolean;
    /** The suite's applications and the files each opens: HomepageApplication[]. */
    GetApplications(): HomepageJsonText;
}

/** The tab's own object. */
interface KJsFunctions {
    /** Puts the object into the page again. Of no use to a page. */
    populateJavaScriptWindowObject(): void;
    /** Loads the online homepage again (the waiting page shows first where the suite uses one). */
    navigateToHome(): void;
}

declare var homepageapi: HomepageApi | undefined;

/**
 * A page's own wrapper that calls a homepageapi method by name, answering
 * undefined where the object is absent: call('GetDownList', 50).
 */
type HomepageApiCall = <K extends keyof HomepageApi>(
    name: K,
    ...args: Parameters<HomepageApi[K]>
) => ReturnType<HomepageApi[K]> | undefined;
declare var KJsFunctions: KJsFunctions | undefined;

/** The detail of the "shortcutresult" event: how one createShortcut call that answered true ended. */
interface HomepageShortcutResult {
    /** The strName of the call. */
    name: string;
    created: boolean;
    /** The shortcut's file name on the desktop ("Site.desktop", "Site (2).desktop"); empty when none was made. */
    file: string;
    /** Why none was made: the name or an address was refused, the picture could not be fetched or read, no desktop folder or no free name on it, or the files could not be written. Empty when made. */
    reason: '' | 'refused' | 'picture' | 'desktop' | 'write';
}

interface WindowEventMap {
    /**
     * The desktop's list of recent documents changed (once for a burst; once when the
     * Homepage tab becomes current again after changes): ask GetRecentDocuments again.
     */
    recentdocumentschange: Event;
    /** The Homepage tab is current again; a template may have been saved meanwhile: ask GetUserTemplates again. */
    usertemplateschange: Event;
    /** Sent by the suite to the main frame's window when a desktop shortcut request has ended. */
    shortcutresult: CustomEvent<HomepageShortcutResult>;
}

interface Window {
    /**
     * Defined by the page; the suite calls it in the main frame whenever
     * the cloud login changes, as notifyIsLogined(true, 'key', 'info').
     */
    notifyIsLogined?: (logined: boolean, sessionKey: string, userInfo: string) => void;
}
