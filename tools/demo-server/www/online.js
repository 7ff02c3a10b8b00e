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
            footerStore: 'Demo template store on {0}'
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
            footerStore: '演示模板商店：{0}'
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
            footerStore: 'デモ テンプレート ストア：{0}'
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

    HP.categoryNames = function (id) {
        var category = findItem(catalog.categories, id);
        return category ? category.names : null;
    };

    // For the local page, which has no catalogue: the store's category names.
    function rememberCategories() {
        var names = {};
        var i;
        for (i = 0; i < catalog.categories.length; i += 1) {
            names[catalog.categories[i].id] = catalog.categories[i].names;
        }
        HP.rememberCategories(names);
    }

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

    // The page's tabs and chips stay the same elements, so that the keyboard
    // stays on the one the user chose; only the chips of another
    // application are made anew.
    function select(app, category) {
        var otherApp = app !== state.app;
        state.app = app;
        state.category = category;
        HP.storeAdd(storeKey(), app + '/' + category);
        updateTabs();
        if (otherApp) {
            renderCategories();
        } else {
            updateChips();
        }
        renderCards();
    }

    function tabId(id) {
        return 'tab-' + (id === '*' ? 'all' : id);
    }

    function tab(id, name) {
        var b = HP.button('tab', name, function () {
            select(id, '*');
        });
        b.id = tabId(id);
        b.setAttribute('role', 'tab');
        b.setAttribute('aria-controls', 'gallery-panel');
        b.setAttribute('data-app', id);
        return b;
    }

    function tabs() {
        return Array.prototype.slice.call(byId('app-tabs').querySelectorAll('.tab'));
    }

    function updateTabs() {
        tabs().forEach(function (b) {
            var selected = b.getAttribute('data-app') === state.app;
            b.className = 'tab' + (selected ? ' is-active' : '');
            b.setAttribute('aria-selected', selected ? 'true' : 'false');
            b.tabIndex = selected ? 0 : -1;
        });
        byId('gallery-panel').setAttribute('aria-labelledby', tabId(state.app));
    }

    // The tab list is one Tab stop; the arrow keys, Home and End choose
    // another application and keep the keyboard on its tab.
    function tabKey(e) {
        var list = tabs();
        var i = list.indexOf(/** @type {*} */ (e.target));
        var next = -1;
        if (i < 0 || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) {
            return;
        }
        if (e.keyCode === 37) {
            next = (i + list.length - 1) % list.length;
        } else if (e.keyCode === 39) {
            next = (i + 1) % list.length;
        } else if (e.keyCode === 36) {
            next = 0;
        } else if (e.keyCode === 35) {
            next = list.length - 1;
        }
        if (next < 0) {
            return;
        }
        e.preventDefault();
        if (list[next].getAttribute('data-app') !== state.app) {
            select(list[next].getAttribute('data-app'), '*');
        }
        list[next].focus();
    }

    function renderTabs() {
        var box = byId('app-tabs');
        var i;
        HP.clear(box);
        box.setAttribute('role', 'tablist');
        box.setAttribute('aria-label', t('appsLabel'));
        if (mode === 'all') {
            box.appendChild(tab('*', t('allApps')));
        }
        for (i = 0; i < catalog.apps.length; i += 1) {
            box.appendChild(tab(catalog.apps[i].id, localName(catalog.apps[i].names)));
        }
        box.addEventListener('keydown', tabKey, false);
        updateTabs();
    }

    function chip(id, name) {
        var b = HP.button('chip', name, function () {
            select(state.app, id);
        });
        b.setAttribute('data-category', id);
        b.setAttribute('data-key', id);
        return b;
    }

    function updateChips() {
        var box = byId('categories');
        Array.prototype.forEach.call(box.querySelectorAll('.chip'), function (b) {
            var on = b.getAttribute('data-category') === state.category;
            b.className = 'chip' + (on ? ' is-active' : '');
            b.setAttribute('aria-pressed', on ? 'true' : 'false');
        });
        box.setAttribute('data-current', state.category);
        HP.syncRoving(box);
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
        updateChips();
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
        var title = localName(template.titles);
        var thumb = downloadLink(template, 'thumb', null);
        var image = el('img');
        var info = el('div', 'tcard-body');
        var name = el('div', 'tcard-title', title);
        var meta = el('div', 'tcard-meta');
        var family = template.package ? 'set' : HP.familyOf(template.format);
        var category = findItem(catalog.categories, template.category);
        var actions = el('div', 'tcard-actions');
        var download = downloadLink(template, 'btn btn-primary btn-small download', t('download'));
        box.setAttribute('data-wdid', template.wdid);
        box.setAttribute('data-key', template.wdid);
        box.setAttribute('role', 'listitem');
        image.src = template.preview;
        image.width = 144;
        image.height = 108;
        image.alt = '';
        thumb.appendChild(image);
        // The picture is a second way to the same link, for the mouse.
        thumb.tabIndex = -1;
        thumb.setAttribute('data-notab', '');
        thumb.setAttribute('aria-label', title);
        box.appendChild(thumb);
        info.appendChild(name);
        meta.appendChild(el('span', 'badge badge-' + family, template.format));
        meta.appendChild(el('span', 'tcard-size', template.package
            ? HP.format(t('collection'), [template.package.length])
            : HP.humanSize(template.size)));
        if (category) {
            box.title = localName(category.names);
        }
        info.appendChild(meta);
        download.setAttribute('data-control', 'download');
        HP.describedBy(download, name);
        actions.appendChild(download);
        actions.appendChild(el('span', 'tcard-status'));
        info.appendChild(actions);
        box.appendChild(info);
        return box;
    }

    function renderCards() {
        var box = byId('cards');
        var words = HP.isSearching() ? [] : null;
        var place = HP.focusPlace(box, '.tcard');
        var i;
        var template;
        HP.clear(box);
        // While a search runs, its results stand in for the gallery.
        for (i = 0; words === null && i < catalog.templates.length; i += 1) {
            template = catalog.templates[i];
            if (belongsTo(template, state.app) && (state.category === '*' || template.category === state.category)) {
                box.appendChild(card(template));
            }
        }
        updateCards();
        HP.syncRoving(box);
        HP.restoreFocus(box, '.tcard', place);
        renderIncluded();
    }

    // --- The suite's own templates ------------------------------------------

    // Those the store does not list, for the application shown.
    function includedShown() {
        var listed = {};
        catalog.templates.forEach(function (template) {
            listed[template.wdid] = true;
        });
        return HP.includedTemplates().filter(function (tpl) {
            return !(tpl.wdid && Object.prototype.hasOwnProperty.call(listed, tpl.wdid));
        });
    }

    function renderIncluded() {
        var panel = byId('included-panel');
        var box = byId('included-cards');
        var place = HP.focusPlace(box, '.icard');
        var templates = includedShown().filter(function (tpl) {
            return (state.app === '*' || tpl.app === state.app)
                && (state.category === '*' || tpl.category === state.category);
        });
        HP.clear(box);
        panel.hidden = HP.isSearching() || templates.length === 0;
        if (!panel.hidden) {
            box.appendChild(HP.includedCards(templates, 'included-msg'));
            HP.restoreFocus(box, '.icard', place);
        }
    }

    // --- Search -------------------------------------------------------------

    // Every word is part of the template's title or of its category's name.
    function matches(template, words) {
        var category = findItem(catalog.categories, template.category);
        return HP.matchesWords([localName(template.titles), category ? localName(category.names) : ''], words);
    }

    // The store's templates of every application, and the suite's own that it does not list.
    function templateResults(words) {
        var own = includedShown().filter(function (tpl) {
            return HP.matchesWords([HP.titleIn(tpl.titles)], words);
        }).map(function (tpl) {
            return {
                app: tpl.app,
                kind: 'templates',
                key: 'inc:' + tpl.id,
                list: 'included',
                build: function () {
                    return HP.includedCard(tpl, 'included-msg');
                }
            };
        });
        return catalog.templates.filter(function (template) {
            return matches(template, words);
        }).map(function (template) {
            var collection = template.app === 'all' || !!template.package;
            return {
                app: collection ? '' : template.app,
                kind: collection ? 'collections' : 'templates',
                key: 'tpl:' + template.wdid,
                list: 'cards',
                build: function () {
                    return card(template);
                }
            };
        }).concat(own);
    }

    // The results stand in for the tabs and the gallery; a new search starts
    // from every category.
    function searchChanged(searching, starting) {
        byId('app-tabs').hidden = searching;
        byId('gallery-panel').hidden = searching;
        if (starting && state.category !== '*') {
            state.category = '*';
            updateChips();
        }
        renderCards();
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

    function cancelDownload(wdid) {
        if (HP.call('cancelTemplateDown', wdid) === true) {
            HP.markCancelled(wdid);
        }
        tick();
    }

    function cardStatus(status, wdid, stateName, title) {
        var control = null;
        var bar;
        HP.clear(status);
        if (stateName === 'running') {
            bar = status.appendChild(el('span', 'mini-progress'));
            bar.setAttribute('role', 'progressbar');
            bar.setAttribute('aria-valuemin', '0');
            bar.setAttribute('aria-valuemax', '100');
            bar.setAttribute('aria-labelledby', HP.idOf(title));
            bar.appendChild(el('span', 'mini-bar'));
            status.appendChild(el('span', 'mini-percent'));
            control = HP.button('btn btn-small cancel', t('cancel'), function () {
                cancelDownload(wdid);
            });
            control.setAttribute('data-control', 'cancel');
        } else if (stateName === 'done') {
            control = HP.button('btn btn-small open', t('open'), openFrom(wdid));
            control.setAttribute('data-control', 'open');
        }
        if (control) {
            HP.describedBy(control, title);
            status.appendChild(control);
        }
    }

    // The status of each card: progress with Cancel, or Open. Drawn again
    // only when it changes from one to the other; the progress is updated in
    // place, so that Cancel stays under the pointer.
    function updateCards() {
        var cards = document.querySelectorAll('.tcard');
        var i;
        var wdid;
        var status;
        var download;
        var running;
        var entry;
        var stateName;
        var focused;
        var percent;
        var control;
        for (i = 0; i < cards.length; i += 1) {
            wdid = cards[i].getAttribute('data-wdid');
            status = cards[i].querySelector('.tcard-status');
            download = /** @type {HTMLElement} */ (cards[i].querySelector('a.download'));
            running = runningOf(wdid);
            entry = entryOf(wdid);
            stateName = running ? 'running' : entry && entry.downloaded && !entry.deleted ? 'done' : 'idle';
            cards[i].className = running ? 'tcard is-running' : 'tcard';
            if (status.getAttribute('data-state') !== stateName) {
                focused = cards[i].contains(document.activeElement) ? HP.controlName(document.activeElement) : null;
                status.setAttribute('data-state', stateName);
                cardStatus(status, wdid, stateName, cards[i].querySelector('.tcard-title'));
                download.hidden = stateName === 'running';
                HP.syncRoving(/** @type {HTMLElement} */ (cards[i].parentNode));
                // The keyboard goes on to what took the place of its button.
                if (focused !== null && (!cards[i].contains(document.activeElement) || download.hidden)) {
                    control = /** @type {HTMLElement} */ (status.querySelector('button') || download);
                    control.focus();
                }
            }
            if (running) {
                percent = Math.max(0, Math.min(100, Number(running.percent) || 0));
                /** @type {HTMLElement} */ (status.querySelector('.mini-bar')).style.width = percent + '%';
                status.querySelector('.mini-progress').setAttribute('aria-valuenow', String(percent));
                status.querySelector('.mini-percent').textContent = HP.format(t('downloadingShort'), [percent]);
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
        var name = el('span', 'dl-name', HP.templateTitle(wdid) || HP.fileName(task.name));
        var progress = el('div', 'progress');
        var cancel = HP.button('btn btn-small cancel', t('cancel'), function () {
            cancelDownload(wdid);
        });
        item.setAttribute('data-wdid', wdid);
        item.setAttribute('data-key', wdid);
        head.appendChild(name);
        head.appendChild(el('span', 'dl-percent'));
        item.appendChild(head);
        progress.setAttribute('role', 'progressbar');
        progress.setAttribute('aria-valuemin', '0');
        progress.setAttribute('aria-valuemax', '100');
        progress.setAttribute('aria-labelledby', HP.idOf(name));
        progress.appendChild(el('div', 'progress-bar'));
        item.appendChild(progress);
        cancel.setAttribute('data-control', 'cancel');
        HP.describedBy(cancel, name);
        item.appendChild(cancel);
        return item;
    }

    // Updates the list in place, so that a Cancel button under the pointer
    // is not replaced between press and release.
    function renderDownloads(running) {
        var list = byId('downloads');
        var items = list.querySelectorAll('.dl-item');
        var place = HP.focusPlace(list, '.dl-item');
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
            /** @type {HTMLElement} */ (item.querySelector('.progress-bar')).style.width = percent + '%';
            item.querySelector('.progress').setAttribute('aria-valuenow', String(percent));
            item.querySelector('.dl-percent').textContent = percent + '%';
        }
        byId('downloads-idle').style.display = running.length ? 'none' : '';
        HP.restoreFocus(list, '.dl-item', place);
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
            // A user finds a collection under its own category.
            if (template.app === 'all') {
                select(state.app, template.category);
            }
            link = /** @type {HTMLElement} */ (byId('cards').querySelector('a.download[data-wdid="' + wdid + '"]'));
            if (link) {
                // The gallery, where the download shows, is in the picture.
                byId('gallery').scrollIntoView(true);
                link.click();
                beacon('clicked');
            }
        }, delay);
    }

    // The unattended demo types into the search box as a user would.
    function autosearch() {
        var text = body.getAttribute('data-autosearch') || '';
        var input = /** @type {HTMLInputElement} */ (byId('search'));
        var typed = document.createEvent('Event');
        beacon('ready');
        input.focus();
        byId('gallery').scrollIntoView(true);
        input.value = text;
        typed.initEvent('input', true, false);
        input.dispatchEvent(typed);
        // A search that found nothing is no picture of the results.
        if (byId('search-results').querySelector('.result-group')) {
            beacon('searched');
        }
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
        HP.setUpSkipLink();
        restoreCategory();
        HP.setUpSearch({ app: pageApp, templates: templateResults, changed: searchChanged, drawn: updateCards });
        renderTabs();
        HP.roving(byId('categories'), '.chip');
        byId('categories').setAttribute('aria-label', t('categoriesLabel'));
        renderCategories();
        HP.roving(byId('cards'), '.tcard');
        renderCards();
        moreLink();
        if (mode === 'home') {
            HP.buildNewPanel(byId('new-panel'), pageApp);
            HP.buildDocumentsPanel(byId('documents-panel'));
            HP.renderDocuments();
            HP.buildMyTemplatesPanel(byId('my-templates-panel'));
            HP.renderMyTemplates();
            autopin();
        } else {
            byId('new-panel').style.display = 'none';
            byId('documents-panel').style.display = 'none';
            byId('my-templates-panel').style.display = 'none';
        }
        if (HP.hasApi()) {
            rememberCategories();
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
        HP.followRecentDocuments();
        window.addEventListener('focus', function () {
            if (!state.pollTimer) {
                refreshLists();
            }
            HP.renderDocuments();
            if (mode === 'home') {
                HP.renderMyTemplates();
            }
            HP.refreshSearch();
            HP.refreshFolder();
        }, false);
        HP.call('onFinished', true);
        if (state.autoclick) {
            autoclick();
        } else if (body.getAttribute('data-autosearch')) {
            autosearch();
        } else if (body.getAttribute('data-autopin')) {
            beacon('ready');
        }
    }

    init();
}(window, document, window.HP));
