// The demo online homepage: the template gallery with its search, running
// downloads, the cloud account and the desktop shortcut, on top of the shared
// local.js (new documents, recent documents, downloaded templates, settings).
// ES5 only: the view runs an older engine.
(function (window, document, HP) {
    'use strict';

    if (!HP) {
        return;
    }

    HP.addTexts({
        en: {
            allTemplates: 'All templates',
            allApps: 'All applications',
            backHome: 'Back to the homepage',
            heroTitle: 'Start with a template',
            heroText: 'Pick a template to download. It opens as soon as it has arrived.',
            heroTitleAll: 'All templates',
            heroTextAll: 'Templates for every application of the suite.',
            allCategories: 'All',
            download: 'Download',
            downloaded: 'Downloaded',
            downloadingShort: '{0}%',
            collection: 'Collection of {0}',
            downloadsTitle: 'Downloads',
            downloadsIdle: 'No downloads running.',
            cancel: 'Cancel',
            addToDesktop: 'Add to desktop',
            addToDesktopHint: 'Put a shortcut to this page on your desktop',
            shortcutName: '{0} templates',
            shortcutDesc: 'Templates for the {0}',
            shortcutDone: 'A shortcut to this page is being added to your desktop.',
            shortcutMade: 'The shortcut "{0}" is on your desktop now.',
            shortcutNoPicture: 'The shortcut was not added: its picture could not be fetched. Try again later.',
            shortcutNoDesktop: 'The shortcut was not added: there is no desktop folder, or no free name on it.',
            shortcutNotWritten: 'The shortcut was not added: it could not be written to the desktop.',
            shortcutRefused: 'The shortcut was not added: its name or address was refused.',
            login: 'Log in',
            logout: 'Log out',
            memberPage: 'Member page',
            loginOpened: 'Please finish logging in in the login window.',
            loginFailed: 'The login could not be started.',
            logoutFailed: 'Logging out did not succeed.',
            memberFailed: 'The member page could not be opened.',
            welcome: 'Welcome, {0}!',
            accountUnavailable: 'Cloud account not available',
            accountUser: 'Cloud user',
            footerStore: 'Demo template store on {0}',
            searchPlaceholder: 'Search templates',
            searchHint: 'Search the templates by title or category',
            noMatches: 'No templates match “{0}”.',
            clearSearch: 'Clear the search'
        },
        zh: {
            allTemplates: '全部模板',
            allApps: '全部应用',
            backHome: '返回首页',
            heroTitle: '从模板开始',
            heroText: '选择一个模板下载，下载完成后会立即打开。',
            heroTitleAll: '全部模板',
            heroTextAll: '办公套件中各个应用的模板。',
            allCategories: '全部',
            download: '下载',
            downloaded: '已下载',
            downloadingShort: '{0}%',
            collection: '含 {0} 个模板',
            downloadsTitle: '下载任务',
            downloadsIdle: '当前没有正在进行的下载。',
            cancel: '取消',
            addToDesktop: '添加到桌面',
            addToDesktopHint: '在桌面上创建此页面的快捷方式',
            shortcutName: '{0}模板',
            shortcutDesc: '{0}模板',
            shortcutDone: '正在桌面上添加此页面的快捷方式。',
            shortcutMade: '快捷方式“{0}”已添加到桌面。',
            shortcutNoPicture: '未能添加快捷方式：无法获取其图标。请稍后重试。',
            shortcutNoDesktop: '未能添加快捷方式：没有桌面文件夹，或桌面上没有可用的名称。',
            shortcutNotWritten: '未能添加快捷方式：无法写入桌面。',
            shortcutRefused: '未能添加快捷方式：其名称或地址被拒绝。',
            login: '登录',
            logout: '退出登录',
            memberPage: '会员中心',
            loginOpened: '请在登录窗口中完成登录。',
            loginFailed: '无法开始登录。',
            logoutFailed: '退出登录失败。',
            memberFailed: '无法打开会员中心。',
            welcome: '欢迎，{0}！',
            accountUnavailable: '云账户不可用',
            accountUser: '云用户',
            footerStore: '演示模板商店：{0}',
            searchPlaceholder: '搜索模板',
            searchHint: '按名称或类别搜索模板',
            noMatches: '没有与“{0}”匹配的模板。',
            clearSearch: '清除搜索'
        },
        ja: {
            allTemplates: 'すべてのテンプレート',
            allApps: 'すべてのアプリ',
            backHome: 'ホームに戻る',
            heroTitle: 'テンプレートから始めましょう',
            heroText: 'テンプレートを選んでダウンロードすると、届いてすぐに開きます。',
            heroTitleAll: 'すべてのテンプレート',
            heroTextAll: 'オフィス スイートの各アプリのテンプレートです。',
            allCategories: 'すべて',
            download: 'ダウンロード',
            downloaded: 'ダウンロード済み',
            downloadingShort: '{0}%',
            collection: '{0} 件入り',
            downloadsTitle: 'ダウンロード',
            downloadsIdle: '実行中のダウンロードはありません。',
            cancel: 'キャンセル',
            addToDesktop: 'デスクトップに追加',
            addToDesktopHint: 'このページのショートカットをデスクトップに作成します',
            shortcutName: '{0} テンプレート',
            shortcutDesc: '{0}のテンプレート',
            shortcutDone: 'このページのショートカットをデスクトップに追加しています。',
            shortcutMade: 'ショートカット「{0}」をデスクトップに追加しました。',
            shortcutNoPicture: 'ショートカットを追加できませんでした: アイコンを取得できません。後でもう一度お試しください。',
            shortcutNoDesktop: 'ショートカットを追加できませんでした: デスクトップ フォルダーがないか、使える名前がありません。',
            shortcutNotWritten: 'ショートカットを追加できませんでした: デスクトップに書き込めません。',
            shortcutRefused: 'ショートカットを追加できませんでした: 名前またはアドレスが拒否されました。',
            login: 'ログイン',
            logout: 'ログアウト',
            memberPage: '会員ページ',
            loginOpened: 'ログイン ウィンドウでログインを完了してください。',
            loginFailed: 'ログインを開始できませんでした。',
            logoutFailed: 'ログアウトできませんでした。',
            memberFailed: '会員ページを開けませんでした。',
            welcome: 'ようこそ、{0} さん',
            accountUnavailable: 'クラウド アカウントは利用できません',
            accountUser: 'クラウド ユーザー',
            footerStore: 'デモ テンプレート ストア：{0}',
            searchPlaceholder: 'テンプレートを検索',
            searchHint: 'テンプレートを名前やカテゴリで検索します',
            noMatches: '「{0}」に一致するテンプレートはありません。',
            clearSearch: '検索をクリア'
        }
    });

    var t = HP.t;
    var el = HP.el;
    var byId = HP.byId;
    var body = document.body;
    var pageApp = body.getAttribute('data-app') || 'vrd';
    var mode = body.getAttribute('data-mode') === 'all' ? 'all' : 'home';
    var POLL_MS = 500;

    function readCatalog() {
        var empty = { apps: [], categories: [], templates: [] };
        var node = byId('catalog');
        var value;
        try {
            value = JSON.parse(node ? node.textContent : '');
        } catch (e) {
            return empty;
        }
        if (!value || !(value.apps instanceof Array) || !(value.categories instanceof Array)
                || !(value.templates instanceof Array)) {
            return empty;
        }
        return value;
    }

    var catalog = readCatalog();
    var state = {
        app: mode === 'all' ? '*' : pageApp,
        category: '*',
        query: '',
        running: [],
        entries: [],
        pollTimer: null,
        account: { kind: 'unavailable' },
        autoclick: body.getAttribute('data-autoclick') || '',
        autoclickDone: false
    };

    function localName(names) {
        if (!names) {
            return '';
        }
        return names[HP.lang] || names.en || '';
    }

    function findTemplate(wdid) {
        var i;
        for (i = 0; i < catalog.templates.length; i += 1) {
            if (catalog.templates[i].wdid === String(wdid)) {
                return catalog.templates[i];
            }
        }
        return null;
    }

    function findItem(list, id) {
        var i;
        for (i = 0; i < list.length; i += 1) {
            if (list[i].id === id) {
                return list[i];
            }
        }
        return null;
    }

    HP.templateTitle = function (wdid) {
        var template = findTemplate(wdid);
        return template ? localName(template.titles) : '';
    };

    function belongsTo(template, app) {
        return app === '*' || template.app === app || template.app === 'all';
    }

    function categoriesOf(app) {
        var result = [];
        var i;
        var j;
        for (i = 0; i < catalog.categories.length; i += 1) {
            for (j = 0; j < catalog.templates.length; j += 1) {
                if (catalog.templates[j].category === catalog.categories[i].id
                        && belongsTo(catalog.templates[j], app)) {
                    result.push(catalog.categories[i]);
                    break;
                }
            }
        }
        return result;
    }

    var toastTimer = null;

    function toast(text, isError) {
        var node = byId('toast');
        if (!node) {
            return;
        }
        node.textContent = text;
        node.className = 'toast is-shown' + (isError ? ' is-error' : '');
        window.clearTimeout(toastTimer);
        toastTimer = window.setTimeout(function () {
            node.className = 'toast';
        }, 4000);
    }

    // Progress of the unattended demo, for the script that takes the screenshots.
    // The last image is kept, so that its request is not dropped with it.
    var lastBeacon = null;

    function beacon(name) {
        var image = new Image();
        image.src = '/demo/event?e=' + encodeURIComponent(name) + '&n=' + new Date().getTime();
        lastBeacon = image;
    }

    // --- Gallery ------------------------------------------------------------

    function storeKey() {
        return 'lastCategory.' + (mode === 'all' ? 'all' : pageApp);
    }

    function restoreCategory() {
        var saved = HP.storeGet(storeKey());
        var slash = saved.indexOf('/');
        var app;
        var category;
        if (slash < 0) {
            return;
        }
        app = saved.slice(0, slash);
        category = saved.slice(slash + 1);
        if (app !== '*' && !findItem(catalog.apps, app)) {
            return;
        }
        if (mode === 'home' && app === '*') {
            return;
        }
        if (category !== '*' && !findItem(categoriesOf(app), category)) {
            category = '*';
        }
        state.app = app;
        state.category = category;
    }

    function select(app, category) {
        state.app = app;
        state.category = category;
        HP.storeAdd(storeKey(), app + '/' + category);
        renderTabs();
        renderCategories();
        renderCards();
    }

    function tab(id, name) {
        var b = HP.button('tab' + (state.app === id ? ' is-active' : ''), name, function () {
            select(id, '*');
        });
        b.setAttribute('data-app', id);
        return b;
    }

    function renderTabs() {
        var box = byId('app-tabs');
        var i;
        HP.clear(box);
        if (mode === 'all') {
            box.appendChild(tab('*', t('allApps')));
        }
        for (i = 0; i < catalog.apps.length; i += 1) {
            box.appendChild(tab(catalog.apps[i].id, localName(catalog.apps[i].names)));
        }
    }

    function chip(id, name) {
        var b = HP.button('chip' + (state.category === id ? ' is-active' : ''), name, function () {
            select(state.app, id);
        });
        b.setAttribute('data-category', id);
        return b;
    }

    function renderCategories() {
        var box = byId('categories');
        var list = categoriesOf(state.app);
        var i;
        HP.clear(box);
        box.appendChild(chip('*', t('allCategories')));
        for (i = 0; i < list.length; i += 1) {
            box.appendChild(chip(list[i].id, localName(list[i].names)));
        }
    }

    function downloadLink(template, className, text) {
        var a = el('a', className, text);
        a.href = template.href;
        a.setAttribute('data-wdid', template.wdid);
        a.addEventListener('click', function () {
            // The suite starts the download when the link is followed.
            startPolling(300);
        }, false);
        return a;
    }

    function card(template) {
        var box = el('div', 'tcard');
        var thumb = downloadLink(template, 'thumb', null);
        var image = el('img');
        var info = el('div', 'tcard-body');
        var meta = el('div', 'tcard-meta');
        var family = template.package ? 'set' : HP.familyOf(template.format);
        var category = findItem(catalog.categories, template.category);
        var actions = el('div', 'tcard-actions');
        box.setAttribute('data-wdid', template.wdid);
        image.src = template.preview;
        image.width = 144;
        image.height = 108;
        image.alt = '';
        thumb.appendChild(image);
        thumb.tabIndex = -1;
        box.appendChild(thumb);
        info.appendChild(el('div', 'tcard-title', localName(template.titles)));
        meta.appendChild(el('span', 'badge badge-' + family, template.format));
        meta.appendChild(el('span', 'tcard-size', template.package
            ? HP.format(t('collection'), [template.package.length])
            : HP.humanSize(template.size)));
        if (category) {
            box.title = localName(category.names);
        }
        info.appendChild(meta);
        actions.appendChild(downloadLink(template, 'btn btn-primary btn-small download', t('download')));
        actions.appendChild(el('span', 'tcard-status'));
        info.appendChild(actions);
        box.appendChild(info);
        return box;
    }

    function renderCards() {
        var box = byId('cards');
        var words = queryWords();
        var shown = 0;
        var i;
        var template;
        HP.clear(box);
        for (i = 0; i < catalog.templates.length; i += 1) {
            template = catalog.templates[i];
            if (belongsTo(template, state.app) && (state.category === '*' || template.category === state.category)
                    && matches(template, words)) {
                box.appendChild(card(template));
                shown += 1;
            }
        }
        renderNoMatches(shown === 0 && words.length > 0);
        updateCards();
    }

    // --- Search -------------------------------------------------------------

    function queryWords() {
        var parts = state.query.toLowerCase().split(/\s+/);
        var words = [];
        var i;
        for (i = 0; i < parts.length; i += 1) {
            if (parts[i]) {
                words.push(parts[i]);
            }
        }
        return words;
    }

    // Every word is part of the template's title or of its category's name.
    function matches(template, words) {
        var category = findItem(catalog.categories, template.category);
        var text = (localName(template.titles) + '\n' + (category ? localName(category.names) : '')).toLowerCase();
        var i;
        for (i = 0; i < words.length; i += 1) {
            if (text.indexOf(words[i]) < 0) {
                return false;
            }
        }
        return true;
    }

    function renderNoMatches(none) {
        var box = byId('no-matches');
        HP.clear(box);
        if (!none) {
            return;
        }
        box.appendChild(el('span', '', HP.format(t('noMatches'), [state.query.replace(/^\s+|\s+$/g, '')])));
        box.appendChild(HP.button('btn-link clear-search', t('clearSearch'), function () {
            search('');
            byId('search').focus();
        }));
    }

    // A new search looks through every category of the application.
    function search(text) {
        var input = /** @type {HTMLInputElement} */ (byId('search'));
        var starting = !/\S/.test(state.query) && /\S/.test(text);
        if (input.value !== text) {
            input.value = text;
        }
        state.query = text;
        if (starting && state.category !== '*') {
            state.category = '*';
            renderCategories();
        }
        renderCards();
    }

    function setUpSearch() {
        var input = /** @type {HTMLInputElement} */ (byId('search'));
        input.placeholder = t('searchPlaceholder');
        input.setAttribute('aria-label', t('searchPlaceholder'));
        input.addEventListener('input', function () {
            search(input.value);
        }, false);
        input.addEventListener('keydown', function (e) {
            if (e.keyCode === 27 && input.value) {
                e.preventDefault();
                search('');
            }
        }, false);
    }

    function entryOf(wdid) {
        var i;
        for (i = 0; i < state.entries.length; i += 1) {
            if (state.entries[i].wdid === wdid) {
                return state.entries[i];
            }
        }
        return null;
    }

    function runningOf(wdid) {
        var i;
        for (i = 0; i < state.running.length; i += 1) {
            if (String(state.running[i].wdid) === wdid) {
                return state.running[i];
            }
        }
        return null;
    }

    // The status beside a card's download button: progress, or Open.
    function updateCards() {
        var cards = byId('cards').querySelectorAll('.tcard');
        var i;
        var wdid;
        var status;
        var running;
        var entry;
        var text;
        var open;
        for (i = 0; i < cards.length; i += 1) {
            wdid = cards[i].getAttribute('data-wdid');
            status = cards[i].querySelector('.tcard-status');
            running = runningOf(wdid);
            entry = entryOf(wdid);
            text = '';
            cards[i].className = running ? 'tcard is-running' : 'tcard';
            if (running) {
                text = HP.format(t('downloadingShort'), [running.percent]);
                status.className = 'tcard-status is-running';
            } else if (entry && entry.downloaded && !entry.deleted) {
                status.className = 'tcard-status is-done';
            } else {
                status.className = 'tcard-status';
            }
            if (status.getAttribute('data-state') !== status.className + text) {
                status.setAttribute('data-state', status.className + text);
                HP.clear(status);
                if (running) {
                    status.appendChild(el('span', 'mini-progress'))
                        .appendChild(el('span', 'mini-bar')).style.width = Math.max(0, Math.min(100, Number(running.percent) || 0)) + '%';
                    status.appendChild(el('span', 'mini-percent', text));
                } else if (status.className.indexOf('is-done') >= 0) {
                    open = HP.button('btn btn-small open', t('open'), openFrom(wdid));
                    status.appendChild(open);
                }
            }
        }
    }

    function openFrom(wdid) {
        return function () {
            var entry = entryOf(wdid);
            var collection = entry && HP.isFileSetPath(entry.path);
            // A collection no program took: the suite has said where it is.
            if (entry && HP.call('OpenFileOrFileSet', wdid, collection) === false && !collection) {
                toast(t('openFailed'), true);
            }
        };
    }

    // --- Downloads ----------------------------------------------------------

    function downloadItem(task) {
        var wdid = String(task.wdid);
        var item = el('li', 'dl-item');
        var head = el('div', 'dl-head');
        var progress = el('div', 'progress');
        item.setAttribute('data-wdid', wdid);
        head.appendChild(el('span', 'dl-name', HP.templateTitle(wdid) || HP.fileName(task.name)));
        head.appendChild(el('span', 'dl-percent'));
        item.appendChild(head);
        progress.appendChild(el('div', 'progress-bar'));
        item.appendChild(progress);
        item.appendChild(HP.button('btn btn-small cancel', t('cancel'), function () {
            if (HP.call('cancelTemplateDown', wdid) === true) {
                HP.markCancelled(wdid);
            }
            tick();
        }));
        return item;
    }

    // Updates the list in place, so that a Cancel button under the pointer
    // is not replaced between press and release.
    function renderDownloads(running) {
        var list = byId('downloads');
        var items = list.querySelectorAll('.dl-item');
        var keep = {};
        var i;
        var item;
        var percent;
        for (i = 0; i < running.length; i += 1) {
            keep[String(running[i].wdid)] = running[i];
        }
        for (i = 0; i < items.length; i += 1) {
            if (!Object.prototype.hasOwnProperty.call(keep, items[i].getAttribute('data-wdid'))) {
                list.removeChild(items[i]);
            }
        }
        for (i = 0; i < running.length; i += 1) {
            item = list.querySelector('.dl-item[data-wdid="' + String(running[i].wdid).replace(/["\\]/g, '') + '"]');
            if (!item) {
                item = list.appendChild(downloadItem(running[i]));
            }
            percent = Math.max(0, Math.min(100, Number(running[i].percent) || 0));
            item.querySelector('.progress-bar').style.width = percent + '%';
            item.querySelector('.dl-percent').textContent = percent + '%';
        }
        byId('downloads-idle').style.display = running.length ? 'none' : '';
    }

    function refreshLists() {
        state.running = HP.parseList(HP.call('GetDownList', 50));
        renderDownloads(state.running);
        state.entries = HP.renderRecent(state.running);
        updateCards();
        if (state.autoclick && !state.autoclickDone && entryOf(state.autoclick)
                && entryOf(state.autoclick).downloaded) {
            state.autoclickDone = true;
            beacon('done');
        }
    }

    // Polls while something downloads, and stops when nothing does.
    function tick() {
        window.clearTimeout(state.pollTimer);
        state.pollTimer = null;
        refreshLists();
        if (state.running.length > 0) {
            state.pollTimer = window.setTimeout(tick, POLL_MS);
        }
    }

    function startPolling(delay) {
        window.clearTimeout(state.pollTimer);
        state.pollTimer = window.setTimeout(tick, delay);
    }

    // --- Account ------------------------------------------------------------

    function userName(info) {
        var value;
        try {
            value = JSON.parse(info);
        } catch (e) {
            value = null;
        }
        if (value && typeof value.name === 'string' && value.name) {
            return value.name;
        }
        return info || t('accountUser');
    }

    function readAccount() {
        var answer = HP.parseTextArray(HP.call('skivCheckLogined'));
        if (!answer || answer[0] !== 'ok' || answer.length < 4) {
            state.account = { kind: 'unavailable' };
        } else {
            state.account = { kind: 'ok', logined: answer[1] === 'true', info: answer[3] };
        }
    }

    function homeAddress() {
        return window.location.href.split('#')[0];
    }

    function renderAccount() {
        var box = byId('account');
        var account = state.account;
        var name;
        HP.clear(box);
        if (account.kind !== 'ok') {
            box.appendChild(el('span', 'account-note', t('accountUnavailable')));
            return;
        }
        if (!account.logined) {
            box.appendChild(HP.button('btn btn-primary login', t('login'), login));
            return;
        }
        name = userName(account.info);
        box.appendChild(el('span', 'avatar', name.charAt(0).toUpperCase()));
        box.appendChild(el('span', 'account-name', name));
        box.appendChild(HP.button('btn-link member', t('memberPage'), function () {
            if (HP.call('skivOpenVipUrl', homeAddress()) !== true) {
                toast(t('memberFailed'), true);
            }
        }));
        box.appendChild(HP.button('btn btn-small logout', t('logout'), logout));
    }

    function login() {
        var answer = HP.call('skivLogin');
        readAccount();
        renderAccount();
        if (answer === 'ok') {
            if (!state.account.logined) {
                toast(t('loginOpened'), false);
            }
        } else if (answer !== 'skivNotExist') {
            toast(t('loginFailed'), true);
        }
    }

    function logout() {
        var answer = HP.call('skivLogout');
        readAccount();
        renderAccount();
        if (answer === 'error') {
            toast(t('logoutFailed'), true);
        }
    }

    // Called by the suite when the cloud login changes.
    window.notifyIsLogined = function (logined, sessionKey, userInfo) {
        var was = state.account.kind === 'ok' && state.account.logined;
        state.account = { kind: 'ok', logined: logined === true, info: String(userInfo || '') };
        renderAccount();
        if (state.account.logined && !was) {
            toast(HP.format(t('welcome'), [userName(state.account.info)]), false);
        }
    };

    // --- Shortcut -----------------------------------------------------------

    function addShortcut() {
        var appName = t('app.' + pageApp);
        var origin = window.location.protocol + '//' + window.location.host;
        if (HP.call('createShortcut', HP.format(t('shortcutName'), [appName]), homeAddress(),
                origin + '/static/shortcut.ico', HP.format(t('shortcutDesc'), [appName])) === true) {
            toast(t('shortcutDone'), false);
        }
    }

    // The suite says how each request ended.
    function shortcutResult(event) {
        var detail = event.detail || {};
        var failures = { picture: 'shortcutNoPicture', desktop: 'shortcutNoDesktop', write: 'shortcutNotWritten',
            refused: 'shortcutRefused' };
        if (detail.created) {
            toast(HP.format(t('shortcutMade'), [String(detail.name)]), false);
        } else {
            toast(t(failures[detail.reason] || 'shortcutNotWritten'), true);
        }
    }

    // --- Page ---------------------------------------------------------------

    function moreLink() {
        var link = byId('more-link');
        var parts = window.location.pathname.split('/');
        var folder = parts.slice(0, parts.length - 1).join('/') + '/';
        if (mode === 'all') {
            link.href = folder + pageApp + '.html' + window.location.search;
            link.textContent = '← ' + t('backHome');
        } else {
            link.href = folder + 'templates.html' + window.location.search;
            link.textContent = t('allTemplates') + ' →';
        }
    }

    function autoclick() {
        var wdid = state.autoclick;
        var delay = Number(body.getAttribute('data-autoclick-delay')) || 0;
        var template = findTemplate(wdid);
        if (!template) {
            return;
        }
        beacon('ready');
        window.setTimeout(function () {
            var link;
            if (!belongsTo(template, state.app)) {
                select(template.app === 'all' ? state.app : template.app, '*');
            }
            link = byId('cards').querySelector('a.download[data-wdid="' + wdid + '"]');
            if (link) {
                link.click();
                beacon('clicked');
            }
        }, delay);
    }

    // The unattended demo pins a recent document as a user would.
    function autopin() {
        var name = body.getAttribute('data-autopin');
        var cards = byId('docs') ? byId('docs').querySelectorAll('.doc-card') : [];
        var i;
        var pin;
        for (i = 0; name && i < cards.length; i += 1) {
            pin = /** @type {HTMLElement} */ (cards[i].querySelector('button.pin'));
            if (cards[i].querySelector('.doc-name').textContent === name && !/\bis-pinned\b/.test(cards[i].className)
                    && pin) {
                pin.click();
                // The picture shows no focus ring.
                if (document.activeElement) {
                    /** @type {HTMLElement} */ (document.activeElement).blur();
                }
                return;
            }
        }
    }

    function init() {
        HP.applyTexts(document);
        if (mode === 'all') {
            byId('hero-title').textContent = t('heroTitleAll');
            byId('hero-text').textContent = t('heroTextAll');
            document.querySelector('.brand-sub').textContent = t('allTemplates');
        }
        document.title = t('app.' + pageApp) + ' – ' + (mode === 'all' ? t('allTemplates') : t('homepage'));
        if (!HP.hasApi()) {
            body.className += ' no-api';
        }
        restoreCategory();
        setUpSearch();
        renderTabs();
        renderCategories();
        renderCards();
        moreLink();
        if (mode === 'home') {
            HP.buildNewPanel(byId('new-panel'), pageApp);
            HP.buildDocumentsPanel(byId('documents-panel'));
            HP.renderDocuments();
            autopin();
        } else {
            byId('new-panel').style.display = 'none';
            byId('documents-panel').style.display = 'none';
        }
        HP.buildRecentPanel(byId('recent-panel'), { showRunning: false });
        HP.buildSettingsPanel(byId('settings-panel'));
        HP.refreshSettings();
        readAccount();
        renderAccount();
        byId('shortcut').addEventListener('click', addShortcut, false);
        window.addEventListener('shortcutresult', shortcutResult, false);
        HP.renderFooter([HP.format(t('footerStore'), [window.location.host])]);
        tick();
        window.addEventListener('focus', function () {
            if (!state.pollTimer) {
                refreshLists();
            }
            HP.renderDocuments();
            HP.refreshFolder();
        }, false);
        HP.call('onFinished', true);
        if (state.autoclick) {
            autoclick();
        } else if (body.getAttribute('data-autopin')) {
            beacon('ready');
        }
    }

    init();
}(window, document, window.HP));
