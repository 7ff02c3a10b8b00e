// Shared by the local homepages and the online homepage: texts in three
// languages, calls into the page API, the new-document tiles, the recent
// documents, the recently downloaded templates and the settings. ES5 only:
// the view runs an older engine.
(function (window, document) {
    'use strict';

    var TEXTS = {
        en: {
            'app.vrd': 'Word Processor',
            'app.sq': 'Spreadsheet',
            'app.prz': 'Presentation',
            homepage: 'Homepage',
            offlineTitle: 'The online homepage cannot be reached',
            offlineHint: 'Check your network connection and try again. Your recent documents, the templates you downloaded and your settings are still here.',
            retry: 'Retry',
            retryChecking: 'Connecting to the online homepage…',
            retryFailed: 'The online homepage still does not answer, so it was not loaded. Check that this computer is connected to the network (and that a proxy, if you use one, lets it through), then choose Retry again.',
            recentTitle: 'Recently downloaded',
            recentEmpty: 'Templates you download appear here.',
            open: 'Open',
            showInFolder: 'Show in folder',
            openFailed: 'No program on this computer opens this file.',
            stateDeleted: 'Not on disk',
            stateCancelled: 'Cancelled',
            stateFailed: 'Download failed',
            stateRunning: 'Downloading… {0}%',
            stateNotDownloaded: 'Not downloaded',
            settingsTitle: 'Settings',
            folderTitle: 'Template folder',
            freeSpace: '{0} free',
            change: 'Change…',
            reset: 'Reset',
            folderChanged: 'New templates are saved in this folder.',
            folderReset: 'The default folder is used again.',
            folderDenied: 'This folder cannot be written to. Please choose another one.',
            folderError: 'The folder could not be changed.',
            folderRefused: 'This folder was not taken: templates go only to a folder you choose in the dialog. Choose Change… and pick it there.',
            newTitle: 'New',
            'new.vrd': 'New document',
            'new.sq': 'New spreadsheet',
            'new.prz': 'New presentation',
            newFailed: 'The {0} could not be started.',
            docsTitle: 'Recent documents',
            docsEmpty: 'No recent documents yet. Documents you open or save appear here.',
            docOpenFailed: 'This document could not be opened. It may have been moved or deleted.',
            docMissing: 'Moved or deleted',
            docPinned: 'Pinned',
            pin: 'Pin',
            unpin: 'Unpin',
            pinHint: 'Pin: keep it at the top of the list',
            unpinHint: 'Unpin',
            remove: 'Remove',
            removeHint: 'Remove from the list (the file stays)',
            justNow: 'Just now',
            minutesAgo: '{0} min ago',
            hoursAgo: '{0} h ago',
            yesterday: 'Yesterday',
            daysAgo: '{0} days ago',
            dateFormat: '{1} {2}, {0}',
            months: 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec',
            downloadedAt: 'Downloaded {0}',
            startupTitle: 'Start-up',
            autostart: 'Show this page when the suite starts',
            footerVersion: 'Version {0}',
            footerChannel: 'Channel {0}',
            unknown: '—'
        },
        zh: {
            'app.vrd': '文字处理',
            'app.sq': '电子表格',
            'app.prz': '演示文稿',
            homepage: '首页',
            offlineTitle: '无法连接在线首页',
            offlineHint: '请检查网络连接后重试。最近使用的文档、已下载的模板和您的设置仍可在下方使用。',
            retry: '重试',
            retryChecking: '正在连接在线首页…',
            retryFailed: '在线首页仍然没有响应，因此未能加载。请检查此电脑是否已连接网络（如果使用代理，请确认代理允许访问），然后再次点击“重试”。',
            recentTitle: '最近下载',
            recentEmpty: '下载的模板会显示在这里。',
            open: '打开',
            showInFolder: '在文件夹中显示',
            openFailed: '此电脑上没有可以打开该文件的程序。',
            stateDeleted: '文件不在磁盘上',
            stateCancelled: '已取消',
            stateFailed: '下载失败',
            stateRunning: '正在下载… {0}%',
            stateNotDownloaded: '未下载',
            settingsTitle: '设置',
            folderTitle: '模板保存位置',
            freeSpace: '可用空间 {0}',
            change: '更改…',
            reset: '恢复默认',
            folderChanged: '新模板将保存到此文件夹。',
            folderReset: '已恢复使用默认文件夹。',
            folderDenied: '无法写入此文件夹，请选择其他文件夹。',
            folderError: '无法更改文件夹。',
            folderRefused: '未采用此文件夹：模板只能保存到您在对话框中选择的文件夹。请点击“更改…”并在对话框中选择。',
            newTitle: '新建',
            'new.vrd': '新建文档',
            'new.sq': '新建表格',
            'new.prz': '新建演示文稿',
            newFailed: '无法启动{0}。',
            docsTitle: '最近使用的文档',
            docsEmpty: '还没有最近使用的文档。您打开或保存的文档会显示在这里。',
            docOpenFailed: '无法打开此文档，它可能已被移动或删除。',
            docMissing: '已移动或删除',
            docPinned: '已固定',
            pin: '固定',
            unpin: '取消固定',
            pinHint: '固定：始终显示在列表顶部',
            unpinHint: '取消固定',
            remove: '移除',
            removeHint: '从列表中移除（文件仍保留）',
            justNow: '刚刚',
            minutesAgo: '{0} 分钟前',
            hoursAgo: '{0} 小时前',
            yesterday: '昨天',
            daysAgo: '{0} 天前',
            dateFormat: '{0}年{3}月{2}日',
            downloadedAt: '下载于 {0}',
            startupTitle: '启动',
            autostart: '办公套件启动时显示此页面',
            footerVersion: '版本 {0}',
            footerChannel: '渠道 {0}',
            unknown: '—'
        },
        ja: {
            'app.vrd': 'ワープロ',
            'app.sq': '表計算',
            'app.prz': 'プレゼンテーション',
            homepage: 'ホーム',
            offlineTitle: 'オンラインのホームページに接続できません',
            offlineHint: 'ネットワーク接続を確認して、もう一度お試しください。最近使ったドキュメント、ダウンロードしたテンプレート、設定はここから使えます。',
            retry: '再試行',
            retryChecking: 'オンラインのホームページに接続しています…',
            retryFailed: 'オンラインのホームページがまだ応答しないため、読み込めませんでした。このコンピューターがネットワークに接続されているか（プロキシを使っている場合は通信が許可されているか）を確認してから、もう一度「再試行」を選んでください。',
            recentTitle: '最近のダウンロード',
            recentEmpty: 'ダウンロードしたテンプレートがここに表示されます。',
            open: '開く',
            showInFolder: 'フォルダーに表示',
            openFailed: 'このファイルを開けるプログラムがありません。',
            stateDeleted: 'ディスク上にありません',
            stateCancelled: 'キャンセル済み',
            stateFailed: 'ダウンロードに失敗しました',
            stateRunning: 'ダウンロード中… {0}%',
            stateNotDownloaded: '未ダウンロード',
            settingsTitle: '設定',
            folderTitle: 'テンプレートの保存先',
            freeSpace: '空き容量 {0}',
            change: '変更…',
            reset: '既定に戻す',
            folderChanged: '新しいテンプレートはこのフォルダーに保存されます。',
            folderReset: '既定のフォルダーに戻しました。',
            folderDenied: 'このフォルダーには書き込めません。別のフォルダーを選んでください。',
            folderError: 'フォルダーを変更できませんでした。',
            folderRefused: 'このフォルダーは使われませんでした。テンプレートの保存先には、ダイアログで選んだフォルダーだけを使えます。「変更…」を選んで、そこで選び直してください。',
            newTitle: '新規作成',
            'new.vrd': '新規文書',
            'new.sq': '新規スプレッドシート',
            'new.prz': '新規プレゼンテーション',
            newFailed: '{0}を起動できませんでした。',
            docsTitle: '最近使ったドキュメント',
            docsEmpty: '最近使ったドキュメントはまだありません。開いたり保存したりしたドキュメントがここに表示されます。',
            docOpenFailed: 'このドキュメントを開けませんでした。移動または削除された可能性があります。',
            docMissing: '移動または削除されました',
            docPinned: '固定済み',
            pin: '固定',
            unpin: '固定を解除',
            pinHint: '固定：一覧の先頭に表示し続けます',
            unpinHint: '固定を解除',
            remove: '一覧から削除',
            removeHint: '一覧から削除します（ファイルは削除されません）',
            justNow: 'たった今',
            minutesAgo: '{0} 分前',
            hoursAgo: '{0} 時間前',
            yesterday: '昨日',
            daysAgo: '{0} 日前',
            dateFormat: '{0}年{3}月{2}日',
            downloadedAt: '{0}にダウンロード',
            startupTitle: '起動時',
            autostart: 'オフィス スイートの起動時にこのページを表示する',
            footerVersion: 'バージョン {0}',
            footerChannel: 'チャネル {0}',
            unknown: '—'
        }
    };

    // The folder name of template collections in the template folder.
    var FILE_SET_FOLDER = '模板合集';

    function pageLanguage() {
        var lang = (document.documentElement.getAttribute('lang') || 'en').toLowerCase();
        if (lang.indexOf('zh') === 0) {
            return 'zh';
        }
        if (lang.indexOf('ja') === 0) {
            return 'ja';
        }
        return 'en';
    }

    var lang = pageLanguage();

    function has(object, key) {
        return Object.prototype.hasOwnProperty.call(object, key);
    }

    function t(key) {
        if (has(TEXTS[lang], key)) {
            return TEXTS[lang][key];
        }
        return has(TEXTS.en, key) ? TEXTS.en[key] : key;
    }

    // format('{0} of {1}', [a, b])
    function format(text, values) {
        return String(text).replace(/\{(\d+)\}/g, function (all, index) {
            var i = Number(index);
            return i < values.length ? String(values[i]) : all;
        });
    }

    function addTexts(more) {
        var l;
        var key;
        for (l in more) {
            if (has(more, l) && has(TEXTS, l)) {
                for (key in more[l]) {
                    if (has(more[l], key)) {
                        TEXTS[l][key] = more[l][key];
                    }
                }
            }
        }
    }

    function applyTexts(root) {
        var i;
        var nodes = root.querySelectorAll('[data-t]');
        for (i = 0; i < nodes.length; i += 1) {
            nodes[i].textContent = t(nodes[i].getAttribute('data-t'));
        }
        nodes = root.querySelectorAll('[data-t-title]');
        for (i = 0; i < nodes.length; i += 1) {
            nodes[i].title = t(nodes[i].getAttribute('data-t-title'));
        }
    }

    function byId(id) {
        return document.getElementById(id);
    }

    function el(tag, className, text) {
        var node = document.createElement(tag);
        if (className) {
            node.className = className;
        }
        if (text !== undefined && text !== null) {
            node.textContent = String(text);
        }
        return node;
    }

    function clear(node) {
        while (node.firstChild) {
            node.removeChild(node.firstChild);
        }
    }

    function button(className, text, onClick) {
        var b = el('button', className, text);
        b.type = 'button';
        b.addEventListener('click', onClick, false);
        return b;
    }

    // --- The page API -------------------------------------------------------

    function api() {
        var a = window.homepageapi;
        return a && (typeof a === 'object' || typeof a === 'function') ? a : null;
    }

    function hasApi() {
        return api() !== null;
    }

    // Calls a method of homepageapi with exactly the arguments given; undefined
    // when the page runs outside the suite or the call throws.
    /** @type {HomepageApiCall} */
    var call = function (name) {
        /** @type {*} */
        var a = api();
        var args = Array.prototype.slice.call(arguments, 1);
        if (!a || !a[name]) {
            return undefined;
        }
        try {
            switch (args.length) {
            case 0:
                return a[name]();
            case 1:
                return a[name](args[0]);
            case 2:
                return a[name](args[0], args[1]);
            case 3:
                return a[name](args[0], args[1], args[2]);
            default:
                return a[name](args[0], args[1], args[2], args[3]);
            }
        } catch (e) {
            return undefined;
        }
    };

    // A JSON array text of objects: those that keep passes; a text that is
    // not such an array (the empty one too) is an empty list.
    function parseObjects(text, keep) {
        var value;
        var result = [];
        var i;
        if (typeof text !== 'string' || text === '') {
            return result;
        }
        try {
            value = JSON.parse(text);
        } catch (e) {
            return result;
        }
        if (!(value instanceof Array)) {
            return result;
        }
        for (i = 0; i < value.length; i += 1) {
            if (value[i] && typeof value[i] === 'object' && keep(value[i])) {
                result.push(value[i]);
            }
        }
        return result;
    }

    // The list texts: entries with an identifier and a name.
    function parseList(text) {
        return parseObjects(text, function (e) {
            return e.wdid !== undefined && e.wdid !== null && typeof e.name === 'string';
        });
    }

    // Whether text at i, after blanks, is "," then blanks then a quote, or "]"
    // then blanks up to the end: only then does a quote end a value.
    function endsValue(text, i) {
        var n = text.length;
        while (i < n && text.charAt(i) === ' ') {
            i += 1;
        }
        if (text.charAt(i) === ']') {
            i += 1;
            while (i < n && text.charAt(i) === ' ') {
                i += 1;
            }
            return i === n;
        }
        if (text.charAt(i) !== ',') {
            return false;
        }
        i += 1;
        while (i < n && text.charAt(i) === ' ') {
            i += 1;
        }
        return text.charAt(i) === '\'';
    }

    // The text arrays: ['a','b'] of single-quoted texts with the escapes
    // \\ \' \r \n \u2028 \u2029. A quote that cannot end a value (a folder
    // name with a quote in it) is part of the value. null when the text is no
    // such array.
    function parseTextArray(text) {
        var result = [];
        var i = 0;
        var n;
        var c;
        var e;
        var value;
        if (typeof text !== 'string') {
            return null;
        }
        n = text.length;
        while (i < n && text.charAt(i) === ' ') {
            i += 1;
        }
        if (text.charAt(i) !== '[') {
            return null;
        }
        i += 1;
        while (i < n && text.charAt(i) === ' ') {
            i += 1;
        }
        if (text.charAt(i) === ']') {
            return endsValue(text, i) ? result : null;
        }
        for (;;) {
            if (text.charAt(i) !== '\'') {
                return null;
            }
            i += 1;
            value = '';
            for (;;) {
                if (i >= n) {
                    return null;
                }
                c = text.charAt(i);
                i += 1;
                if (c === '\\' && i < n) {
                    e = text.charAt(i);
                    if (e === '\\' || e === '\'') {
                        value += e;
                        i += 1;
                    } else if (e === 'n') {
                        value += '\n';
                        i += 1;
                    } else if (e === 'r') {
                        value += '\r';
                        i += 1;
                    } else if (/^u202[89]$/.test(text.substr(i, 5))) {
                        value += String.fromCharCode(parseInt(text.substr(i + 1, 4), 16));
                        i += 5;
                    } else {
                        value += c;
                    }
                } else if (c === '\'' && endsValue(text, i)) {
                    break;
                } else {
                    value += c;
                }
            }
            result.push(value);
            while (i < n && text.charAt(i) === ' ') {
                i += 1;
            }
            if (text.charAt(i) === ']') {
                return result;
            }
            i += 1; // the comma
            while (i < n && text.charAt(i) === ' ') {
                i += 1;
            }
        }
    }

    function humanSize(bytes) {
        var units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
        var value = Number(bytes);
        var unit = 0;
        if (!isFinite(value) || value < 0) {
            return t('unknown');
        }
        while (value >= 1024 && unit < units.length - 1) {
            value /= 1024;
            unit += 1;
        }
        if (unit === 0) {
            return value + ' B';
        }
        return (value < 10 ? value.toFixed(1) : String(Math.round(value))) + ' ' + units[unit];
    }

    function queryItems(search) {
        var result = {};
        var parts = String(search || '').replace(/^\?/, '').split('&');
        var i;
        var eq;
        var key;
        var value;
        for (i = 0; i < parts.length; i += 1) {
            if (parts[i]) {
                eq = parts[i].indexOf('=');
                key = eq < 0 ? parts[i] : parts[i].slice(0, eq);
                value = eq < 0 ? '' : parts[i].slice(eq + 1);
                try {
                    key = decodeURIComponent(key.replace(/\+/g, ' '));
                    value = decodeURIComponent(value.replace(/\+/g, ' '));
                } catch (ignored) {
                    continue;
                }
                if (!has(result, key)) {
                    result[key] = value;
                }
            }
        }
        return result;
    }

    // --- Files --------------------------------------------------------------

    function fileName(path) {
        var parts = String(path).split('/');
        return parts[parts.length - 1];
    }

    function folderName(path) {
        var parts = String(path).split('/');
        return parts.length >= 2 ? parts[parts.length - 2] : '';
    }

    function isFileSetPath(path) {
        var parts = String(path).split('/');
        return parts.length >= 2 && parts[parts.length - 2] === FILE_SET_FOLDER;
    }

    function formatOf(path) {
        var name = fileName(path);
        var dot = name.lastIndexOf('.');
        return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
    }

    function familyOf(formatName) {
        if (/^(sq|sqt|xls|xlt)$/.test(formatName)) {
            return 'sq';
        }
        if (/^(pzd|pzt|ppt|pot)$/.test(formatName)) {
            return 'prz';
        }
        if (/^(vrd|vrt|doc|dot)$/.test(formatName)) {
            return 'vrd';
        }
        return 'set';
    }

    // --- Recently downloaded ------------------------------------------------

    // Cancelled downloads, kept in the page's store so that another page of
    // the homepage still tells them from deleted files.
    var CANCELLED_KEY = 'cancelledDownloads';
    var cancelled = null;
    var recentOptions = { showRunning: true };

    function cancelledSet() {
        var list;
        var i;
        if (cancelled === null) {
            cancelled = {};
            try {
                list = JSON.parse(storeGet(CANCELLED_KEY) || '[]');
            } catch (e) {
                list = [];
            }
            for (i = 0; list instanceof Array && i < list.length; i += 1) {
                cancelled[String(list[i])] = true;
            }
        }
        return cancelled;
    }

    function saveCancelled() {
        var list = [];
        var id;
        for (id in cancelled) {
            if (has(cancelled, id)) {
                list.push(id);
            }
        }
        storeAdd(CANCELLED_KEY, JSON.stringify(list.slice(-32)));
    }

    function markCancelled(wdid) {
        cancelledSet()[String(wdid)] = true;
        saveCancelled();
    }

    // A template that is on disk again was downloaded after its cancellation.
    function forgetCancelled(entries) {
        var set = cancelledSet();
        var changed = false;
        var i;
        for (i = 0; i < entries.length; i += 1) {
            if (!entries[i].deleted && has(set, entries[i].wdid)) {
                delete set[entries[i].wdid];
                changed = true;
            }
        }
        if (changed) {
            saveCancelled();
        }
    }

    // The page may name templates better than by their file name.
    function titleFor(wdid, path) {
        var name = HP.templateTitle ? HP.templateTitle(String(wdid)) : '';
        return name || fileName(path);
    }

    function byWdid(list) {
        var map = {};
        var i;
        for (i = 0; i < list.length; i += 1) {
            map[String(list[i].wdid)] = list[i];
        }
        return map;
    }

    // How many templates of earlier runs the page lists.
    var HISTORY_COUNT = 10;

    // GetRecentDocuments and GetDownloadHistory: entries with a path.
    function parseEntries(text) {
        return parseObjects(text, function (e) {
            return typeof e.path === 'string' && e.path !== '';
        });
    }

    // The recently requested templates, then any downloaded one they no
    // longer hold, then those of earlier runs, with what the page can do
    // with each.
    function recentEntries(running) {
        var display = parseList(call('GetDisplayList', 32));
        var local = parseList(call('GetLocalList', 100));
        var history = parseEntries(call('GetDownloadHistory', HISTORY_COUNT));
        var localIds = byWdid(local);
        var runningIds = byWdid(running || []);
        var seen = {};
        var paths = {};
        var result = [];
        var i;
        var id;
        for (i = 0; i < display.length; i += 1) {
            id = String(display[i].wdid);
            seen[id] = true;
            result.push({
                wdid: id,
                path: display[i].name,
                percent: Number(display[i].percent),
                deleted: String(display[i].deleted) === '1',
                downloaded: has(localIds, id),
                running: has(runningIds, id)
            });
        }
        for (i = 0; i < local.length; i += 1) {
            id = String(local[i].wdid);
            if (!has(seen, id)) {
                result.push({
                    wdid: id,
                    path: local[i].name,
                    percent: 100,
                    deleted: call('IsFileExistent', id) !== '1',
                    downloaded: true,
                    running: false
                });
            }
        }
        for (i = 0; i < result.length; i += 1) {
            paths[result[i].path] = true;
        }
        // One entry per file: a file of this run's is listed above already.
        for (i = 0; i < history.length; i += 1) {
            if (!has(paths, history[i].path)) {
                paths[history[i].path] = true;
                result.push({
                    wdid: String(history[i].wdid),
                    path: history[i].path,
                    percent: 100,
                    deleted: history[i].exists !== true,
                    downloaded: true,
                    running: false,
                    history: true,
                    time: Number(history[i].time)
                });
            }
        }
        return result;
    }

    function showMessage(id, text, isError) {
        var node = byId(id);
        if (node) {
            node.textContent = text || '';
            node.className = 'message' + (isError ? ' is-error' : '');
        }
    }

    function openTemplate(entry) {
        var ok = entry.history ? call('OpenDownloadedFile', entry.path)
            : call('OpenFileOrFileSet', entry.wdid, isFileSetPath(entry.path));
        var now;
        var i;
        if (ok !== false) {
            showMessage('recent-msg', '', false);
            return;
        }
        // A file gone meanwhile is now shown greyed; that says enough.
        now = renderRecent();
        for (i = 0; i < now.length; i += 1) {
            if (now[i].path === entry.path && now[i].deleted) {
                showMessage('recent-msg', '', false);
                return;
            }
        }
        // A collection no program took: the suite has said where it is.
        if (isFileSetPath(entry.path)) {
            showMessage('recent-msg', '', false);
            return;
        }
        showMessage('recent-msg', t('openFailed'), true);
    }

    function showTemplate(entry) {
        if (entry.history) {
            if (call('ShowDownloadedFile', entry.path) === false) {
                renderRecent();
            }
        } else {
            call('OpenDir', entry.wdid);
        }
    }

    function recentItem(entry) {
        var item = el('li', 'recent-item' + (entry.deleted ? ' is-deleted' : '') + (entry.history ? ' is-history' : ''));
        var formatName = formatOf(entry.path);
        var body = el('div', 'recent-body');
        var title = titleFor(entry.wdid, entry.path);
        var name = el('div', 'recent-name', title);
        var state;
        var actions;
        item.setAttribute('data-wdid', entry.wdid);
        item.setAttribute('data-path', entry.path);
        item.appendChild(el('span', 'badge badge-' + familyOf(formatName), formatName || '?'));
        name.title = entry.path;
        body.appendChild(name);
        if (entry.deleted) {
            // Of this run's requests, one that never arrived was cancelled or failed.
            if (!entry.history && has(cancelledSet(), entry.wdid)) {
                state = t('stateCancelled');
            } else if (!entry.history && !entry.downloaded) {
                state = t('stateFailed');
            } else {
                state = t('stateDeleted');
            }
        } else if (entry.running) {
            state = format(t('stateRunning'), [isFinite(entry.percent) ? entry.percent : 0]);
        } else if (entry.history) {
            state = folderName(entry.path) + ' · ' + relativeTime(entry.time);
        } else if (entry.downloaded) {
            // The file's name, or where it lies when the title is the name already.
            state = title !== fileName(entry.path) ? fileName(entry.path) : folderName(entry.path);
        } else {
            state = t('stateNotDownloaded');
        }
        body.appendChild(el('div', 'recent-state', state));
        if (entry.downloaded && !entry.deleted && !entry.running) {
            actions = el('div', 'recent-actions');
            actions.appendChild(button('btn btn-small open', t('open'), function () {
                openTemplate(entry);
            }));
            actions.appendChild(button('btn btn-small show', t('showInFolder'), function () {
                showTemplate(entry);
            }));
            body.appendChild(actions);
        }
        item.appendChild(body);
        return item;
    }

    function buildRecentPanel(panel, options) {
        var list;
        var empty;
        var message;
        recentOptions = options || recentOptions;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'panel-title', t('recentTitle')));
        list = el('ul', 'recent');
        list.id = 'recent';
        empty = el('p', 'muted empty', t('recentEmpty'));
        empty.id = 'recent-empty';
        message = el('p', 'message');
        message.id = 'recent-msg';
        panel.appendChild(list);
        panel.appendChild(empty);
        panel.appendChild(message);
    }

    // Returns the entries shown, so that a page can mark its own views.
    function renderRecent(running) {
        var list = byId('recent');
        var entries;
        var signature;
        var shown = 0;
        var i;
        if (!list) {
            return [];
        }
        entries = recentEntries(running === undefined ? parseList(call('GetDownList', 100)) : running);
        forgetCancelled(entries);
        // Rebuilt only on a change (or a new minute, for the times shown), so
        // that a button under the pointer stays.
        signature = JSON.stringify([entries, cancelledSet(), recentOptions.showRunning,
            Math.floor(new Date().getTime() / 60000)]);
        if (signature === list.getAttribute('data-signature')) {
            return entries;
        }
        list.setAttribute('data-signature', signature);
        clear(list);
        for (i = 0; i < entries.length; i += 1) {
            if (recentOptions.showRunning || !entries[i].running) {
                list.appendChild(recentItem(entries[i]));
                shown += 1;
            }
        }
        byId('recent-empty').style.display = shown ? 'none' : '';
        return entries;
    }

    // --- Times --------------------------------------------------------------

    function shortDate(date) {
        var months = String(t('months')).split(' ');
        return format(t('dateFormat'), [date.getFullYear(), months[date.getMonth()] || '', date.getDate(),
            date.getMonth() + 1]);
    }

    // "Just now", "5 min ago", "Yesterday", "3 days ago", or the date, for a
    // time in milliseconds since the epoch; empty for no time.
    function relativeTime(ms, nowMs) {
        var then = new Date(Number(ms));
        var now = new Date(nowMs === undefined ? new Date().getTime() : nowMs);
        var minutes;
        var days;
        if (!(Number(ms) > 0) || !isFinite(then.getTime())) {
            return '';
        }
        minutes = Math.floor((now.getTime() - then.getTime()) / 60000);
        // A time ahead of this computer's clock is shown as it is.
        if (minutes < -1) {
            return shortDate(then);
        }
        if (minutes < 1) {
            return t('justNow');
        }
        if (minutes < 60) {
            return format(t('minutesAgo'), [minutes]);
        }
        // Calendar days, whatever the length of a day with a clock change.
        days = Math.ceil((new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime() - then.getTime())
            / 86400000);
        if (days <= 0) {
            return format(t('hoursAgo'), [Math.floor(minutes / 60)]);
        }
        if (days === 1) {
            return t('yesterday');
        }
        if (days < 7) {
            return format(t('daysAgo'), [days]);
        }
        return shortDate(then);
    }

    // --- Pictures -----------------------------------------------------------

    // Where the pages' own files are: beside this script.
    var assetBase = (function () {
        var scripts = document.getElementsByTagName('script');
        var i;
        var src;
        for (i = 0; i < scripts.length; i += 1) {
            src = scripts[i].getAttribute('src') || '';
            if (/(^|\/)local\.js$/.test(src)) {
                return src.slice(0, src.length - 'local.js'.length);
            }
        }
        return '';
    }());

    var APPS = ['vrd', 'sq', 'prz'];

    function appIcon(app) {
        return assetBase + 'icons/dedoru6-' + (APPS.indexOf(app) >= 0 ? app : 'vrd') + '.svg';
    }

    var SVG = 'http://www.w3.org/2000/svg';
    var PIN_PATH = 'M5.6 1.8h4.8l-.7 4 2.6 2.6v1.3H8.7V14L8 15l-.7-1V9.7H3.7V8.4l2.6-2.6z';
    var REMOVE_PATH = 'M4.5 4.5l7 7M11.5 4.5l-7 7';

    // A small drawing for a button: filled, or drawn as an outline.
    function icon(path, filled) {
        var svg = document.createElementNS(SVG, 'svg');
        var shape = document.createElementNS(SVG, 'path');
        svg.setAttribute('viewBox', '0 0 16 16');
        svg.setAttribute('width', '16');
        svg.setAttribute('height', '16');
        svg.setAttribute('aria-hidden', 'true');
        svg.setAttribute('class', 'icon');
        shape.setAttribute('d', path);
        shape.setAttribute('fill', filled ? 'currentColor' : 'none');
        shape.setAttribute('stroke', 'currentColor');
        shape.setAttribute('stroke-width', filled ? '1' : '1.4');
        shape.setAttribute('stroke-linejoin', 'round');
        shape.setAttribute('stroke-linecap', 'round');
        svg.appendChild(shape);
        return svg;
    }

    // A button that shows a drawing; label is what it says to a screen
    // reader, hint what its tooltip explains.
    function iconButton(className, label, hint, drawing, onClick) {
        var b = button('icon-btn ' + className, null, onClick);
        b.setAttribute('aria-label', label);
        b.title = hint;
        b.appendChild(drawing);
        return b;
    }

    // --- New documents ------------------------------------------------------

    // The link on which the suite makes a new blank document instead of
    // loading it; only a page with a web address has one.
    function newDocLink() {
        var m = /^(https?:\/\/[^\/?#]+)/i.exec(window.location.href);
        return m ? m[1] + '/?act=newdoc' : '';
    }

    function newDocument(app) {
        var ok = call('NewDocument', app);
        showMessage('new-msg', ok === false ? format(t('newFailed'), [t('app.' + app)]) : '', ok === false);
    }

    function newTile(app, current) {
        var link = app === current ? newDocLink() : '';
        var tile;
        var picture = el('img', 'new-icon');
        var text = el('span', 'new-text');
        if (link) {
            tile = el('a', 'new-tile');
            tile.setAttribute('href', link);
            // A link takes Enter by itself; Space as on a button.
            tile.addEventListener('keydown', function (e) {
                if (e.keyCode === 32) {
                    e.preventDefault();
                    tile.click();
                }
            }, false);
        } else {
            tile = button('new-tile', null, function () {
                newDocument(app);
            });
        }
        tile.setAttribute('data-app', app);
        picture.src = appIcon(app);
        picture.alt = '';
        picture.width = 36;
        picture.height = 36;
        tile.appendChild(picture);
        text.appendChild(el('span', 'new-label', t('new.' + app)));
        text.appendChild(el('span', 'new-sub', t('app.' + app)));
        tile.appendChild(text);
        return tile;
    }

    // One tile per application of the suite, the page's own first.
    function buildNewPanel(panel, current) {
        var row;
        var message;
        var i;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'section-title', t('newTitle')));
        row = el('div', 'new-tiles');
        row.id = 'new-tiles';
        row.appendChild(newTile(current, current));
        for (i = 0; i < APPS.length; i += 1) {
            if (APPS[i] !== current) {
                row.appendChild(newTile(APPS[i], current));
            }
        }
        panel.appendChild(row);
        message = el('p', 'message');
        message.id = 'new-msg';
        panel.appendChild(message);
    }

    // --- Recent documents ---------------------------------------------------

    // As many as two rows of cards hold on a common screen.
    var DOC_COUNT = 8;

    function folderPath(path) {
        var parts = String(path).split('/');
        parts.pop();
        return parts.join('/') || '/';
    }

    function docCard(doc) {
        var card = el('div', 'doc-card' + (doc.exists ? '' : ' is-missing') + (doc.pinned ? ' is-pinned' : ''));
        var thumb = el('div', 'doc-thumb');
        var picture = el('img', doc.thumbnailData ? 'doc-picture' : 'doc-icon');
        var body = el('div', 'doc-body');
        var name = el('div', 'doc-name', doc.name || fileName(doc.path));
        var folder = el('div', 'doc-folder', folderName(doc.path));
        var when = el('div', doc.exists ? 'doc-time' : 'doc-time doc-note',
            doc.exists ? relativeTime(doc.modified) : t('docMissing'));
        var actions = el('div', 'doc-actions');
        var open = button('btn btn-primary btn-small open', t('open'), function () {
            openRecentDocument(doc);
        });
        var mark;
        card.setAttribute('data-path', doc.path);
        card.setAttribute('data-app', doc.app);
        picture.src = doc.thumbnailData || appIcon(doc.app);
        picture.alt = '';
        thumb.appendChild(picture);
        if (doc.pinned) {
            mark = el('span', 'pin-mark');
            mark.title = t('docPinned');
            mark.appendChild(icon(PIN_PATH, true));
            thumb.appendChild(mark);
        }
        if (doc.exists) {
            thumb.addEventListener('click', function () {
                openRecentDocument(doc);
            }, false);
        }
        card.appendChild(thumb);
        name.title = doc.path;
        folder.title = folderPath(doc.path);
        if (doc.exists && doc.modified > 0) {
            when.title = new Date(doc.modified).toLocaleString();
        }
        body.appendChild(name);
        body.appendChild(folder);
        body.appendChild(when);
        open.disabled = !doc.exists;
        actions.appendChild(open);
        actions.appendChild(iconButton('pin' + (doc.pinned ? ' is-on' : ''), doc.pinned ? t('unpin') : t('pin'),
            doc.pinned ? t('unpinHint') : t('pinHint'), icon(PIN_PATH, doc.pinned), function () {
                pinRecentDocument(doc);
            }));
        actions.lastChild.setAttribute('aria-pressed', doc.pinned ? 'true' : 'false');
        actions.appendChild(iconButton('remove', t('remove'), t('removeHint'), icon(REMOVE_PATH, false), function () {
            removeRecentDocument(doc);
        }));
        body.appendChild(actions);
        card.appendChild(body);
        return card;
    }

    function buildDocumentsPanel(panel) {
        var list;
        var empty;
        var message;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'section-title', t('docsTitle')));
        list = el('div', 'docs');
        list.id = 'docs';
        empty = el('p', 'muted empty', t('docsEmpty'));
        empty.id = 'docs-empty';
        message = el('p', 'message');
        message.id = 'docs-msg';
        message.setAttribute('role', 'status');
        panel.appendChild(list);
        panel.appendChild(empty);
        panel.appendChild(message);
    }

    function docCards() {
        var list = byId('docs');
        return list ? list.querySelectorAll('.doc-card') : [];
    }

    // Rebuilt only on a change, or a new minute for the times shown.
    function renderDocuments() {
        var list = byId('docs');
        var text;
        var docs;
        var signature;
        var i;
        if (!list) {
            return;
        }
        text = call('GetRecentDocuments', DOC_COUNT);
        signature = String(text) + '|' + Math.floor(new Date().getTime() / 60000);
        if (signature === list.getAttribute('data-signature')) {
            return;
        }
        list.setAttribute('data-signature', signature);
        docs = parseEntries(text);
        clear(list);
        for (i = 0; i < docs.length; i += 1) {
            list.appendChild(docCard(docs[i]));
        }
        byId('docs-empty').style.display = docs.length ? 'none' : '';
    }

    // After a change of the list, the keyboard stays where it was: on the
    // same button of the same document, or of the one that took its place.
    function focusDocument(path, index, action) {
        var cards = docCards();
        var target = null;
        var i;
        for (i = 0; i < cards.length && !target; i += 1) {
            if (cards[i].getAttribute('data-path') === path) {
                target = cards[i];
            }
        }
        if (!target && cards.length) {
            target = cards[Math.min(index, cards.length - 1)];
        }
        if (target && target.querySelector('.' + action)) {
            /** @type {HTMLElement} */ (target.querySelector('.' + action)).focus();
        }
    }

    function indexOfDocument(path) {
        var cards = docCards();
        var i;
        for (i = 0; i < cards.length; i += 1) {
            if (cards[i].getAttribute('data-path') === path) {
                return i;
            }
        }
        return 0;
    }

    function openRecentDocument(doc) {
        var ok = call('OpenRecentDocument', doc.path);
        renderDocuments();
        showMessage('docs-msg', ok === false ? t('docOpenFailed') : '', ok === false);
    }

    function pinRecentDocument(doc) {
        call('PinRecentDocument', doc.path, !doc.pinned);
        renderDocuments();
        focusDocument(doc.path, 0, 'pin');
    }

    function removeRecentDocument(doc) {
        var index = indexOfDocument(doc.path);
        call('RemoveRecentDocument', doc.path);
        renderDocuments();
        focusDocument('', index, 'remove');
    }

    // --- Settings -----------------------------------------------------------

    function buildSettingsPanel(panel) {
        var actions;
        var label;
        var box;
        var message;
        var path;
        var free;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'panel-title', t('settingsTitle')));
        panel.appendChild(el('h3', 'panel-sub', t('folderTitle')));
        path = el('div', 'folder-path', t('unknown'));
        path.id = 'folder-path';
        free = el('div', 'folder-free');
        free.id = 'folder-free';
        panel.appendChild(path);
        panel.appendChild(free);
        actions = el('div', 'folder-actions');
        actions.appendChild(button('btn', t('change'), changeFolder));
        actions.appendChild(button('btn', t('reset'), resetFolder));
        actions.firstChild.id = 'folder-change';
        actions.lastChild.id = 'folder-reset';
        panel.appendChild(actions);
        message = el('p', 'message');
        message.id = 'folder-msg';
        panel.appendChild(message);

        panel.appendChild(el('h3', 'panel-sub', t('startupTitle')));
        label = el('label', 'check');
        box = el('input');
        box.type = 'checkbox';
        box.id = 'autostart';
        box.addEventListener('change', toggleAutostart, false);
        label.appendChild(box);
        label.appendChild(el('span', '', t('autostart')));
        panel.appendChild(label);
    }

    var folder = '';

    function refreshFolder() {
        var answer = parseTextArray(call('getTemplateDownDir'));
        var path = byId('folder-path');
        var free = byId('folder-free');
        if (!path) {
            return;
        }
        if (answer && answer.length >= 2) {
            folder = answer[0];
            path.textContent = folder;
            free.textContent = format(t('freeSpace'), [humanSize(answer[1])]);
        } else {
            path.textContent = t('unknown');
            free.textContent = '';
        }
    }

    function changeFolder() {
        var answer = parseTextArray(call('selectDir', folder));
        if (!answer || answer.length === 0) {
            showMessage('folder-msg', t('folderError'), true);
        } else if (answer[0] === 'ok' && answer.length >= 3) {
            // A cancelled dialog answers the folder it started at.
            if (answer[1] === folder) {
                showMessage('folder-msg', '', false);
            } else if (call('setTemplateDownDir', answer[1]) === true) {
                refreshFolder();
                showMessage('folder-msg', t('folderChanged'), false);
            } else {
                refreshFolder();
                showMessage('folder-msg', t('folderRefused'), true);
            }
        } else if (answer[0] === 'ok') {
            showMessage('folder-msg', '', false);
        } else if (answer[0] === 'accessDeny') {
            showMessage('folder-msg', t('folderDenied'), true);
        } else {
            showMessage('folder-msg', t('folderError'), true);
        }
    }

    function resetFolder() {
        call('resetTemplateDownDir');
        refreshFolder();
        showMessage('folder-msg', t('folderReset'), false);
    }

    function refreshAutostart() {
        var box = /** @type {HTMLInputElement} */ (byId('autostart'));
        if (box) {
            box.checked = call('getAutoStartTemplate') === true;
        }
    }

    function toggleAutostart() {
        call('setAutoStartTemplate', /** @type {HTMLInputElement} */ (byId('autostart')).checked);
        refreshAutostart();
    }

    function refreshSettings() {
        refreshFolder();
        refreshAutostart();
    }

    // --- Key/value store ----------------------------------------------------

    function storeGet(key) {
        var answer = parseTextArray(call('localstorageGet', key));
        return answer && answer.length >= 1 ? answer[0] : '';
    }

    // localstorageAdd inserts or changes; localstorageSet would only change.
    function storeAdd(key, value) {
        return call('localstorageAdd', key, value, String(new Date().getTime())) === true;
    }

    // --- Footer -------------------------------------------------------------

    function renderFooter(extra) {
        var footer = byId('footer');
        var q = queryItems(window.location.search);
        var parts = [];
        var i;
        if (!footer) {
            return;
        }
        if (q.v) {
            parts.push(format(t('footerVersion'), [q.v]));
        }
        if (q.type) {
            parts.push(t('app.' + q.type.toLowerCase()) + ' (' + q.type + ')');
        }
        if (q.pt) {
            parts.push(format(t('footerChannel'), [q.pt]));
        }
        parts = parts.concat(extra || []);
        clear(footer);
        for (i = 0; i < parts.length; i += 1) {
            footer.appendChild(el('span', '', parts[i]));
        }
    }

    // --- The local page -----------------------------------------------------

    // How long Retry waits for the online homepage's server to answer.
    var PROBE_MS = 10000;
    var retrying = false;

    // Whether the server of url answers at all (any status): done(true) on
    // its first response headers, done(false) on a network error or time-out.
    function probe(url, done) {
        var xhr = new XMLHttpRequest();
        var ended = false;
        var timer;
        function end(answered) {
            if (ended) {
                return;
            }
            ended = true;
            clearTimeout(timer);
            if (answered) {
                try {
                    xhr.abort();
                } catch (ignored) {}
            }
            done(answered);
        }
        timer = setTimeout(function () {
            try {
                xhr.abort();
            } catch (ignored) {}
            end(false);
        }, PROBE_MS);
        xhr.onreadystatechange = function () {
            if (xhr.readyState >= 2 && xhr.status > 0) {
                end(true);
            } else if (xhr.readyState === 4) {
                end(false);
            }
        };
        try {
            xhr.open('GET', url, true);
            xhr.send();
        } catch (e) {
            end(false);
        }
    }

    // The local page stands in for the online homepage under its address, so
    // Retry first asks that address's server: while it is still down the page
    // stays, and says so, instead of coming back unchanged.
    function retry() {
        var home = window.KJsFunctions;
        var button = /** @type {HTMLButtonElement} */ (byId('retry'));
        if (!home || !home.navigateToHome) {
            window.location.reload();
            return;
        }
        if (!/^https?:/i.test(window.location.href)) {
            home.navigateToHome();
            return;
        }
        if (retrying) {
            return;
        }
        retrying = true;
        button.disabled = true;
        showMessage('retry-msg', t('retryChecking'), false);
        probe(window.location.href, function (answered) {
            retrying = false;
            button.disabled = false;
            if (answered) {
                showMessage('retry-msg', '', false);
                home.navigateToHome();
            } else {
                showMessage('retry-msg', t('retryFailed'), true);
            }
        });
    }

    function initLocalPage() {
        var body = document.body;
        var retryButton;
        var retryMessage;
        var app = body.getAttribute('data-app') || 'vrd';
        applyTexts(document);
        document.title = t('app.' + app) + ' – ' + t('homepage');
        retryButton = byId('retry');
        retryButton.addEventListener('click', retry, false);
        retryMessage = el('p', 'message');
        retryMessage.id = 'retry-msg';
        retryMessage.setAttribute('role', 'status');
        retryButton.parentNode.insertBefore(retryMessage, retryButton.nextSibling);
        if (!hasApi()) {
            body.className += ' no-api';
        }
        // The suite reports login changes to every homepage; this one shows no account.
        if (typeof window.notifyIsLogined !== 'function') {
            window.notifyIsLogined = function () {};
        }
        buildNewPanel(byId('new-panel'), app);
        buildDocumentsPanel(byId('documents-panel'));
        renderDocuments();
        buildRecentPanel(byId('recent-panel'), { showRunning: true });
        renderRecent();
        buildSettingsPanel(byId('settings-panel'));
        refreshSettings();
        renderFooter([]);
        window.addEventListener('focus', function () {
            renderDocuments();
            renderRecent();
            refreshFolder();
        }, false);
        call('onFinished', true);
    }

    var HP = {
        lang: lang,
        t: t,
        format: format,
        addTexts: addTexts,
        applyTexts: applyTexts,
        byId: byId,
        el: el,
        clear: clear,
        button: button,
        hasApi: hasApi,
        call: call,
        parseList: parseList,
        parseTextArray: parseTextArray,
        humanSize: humanSize,
        queryItems: queryItems,
        fileName: fileName,
        isFileSetPath: isFileSetPath,
        formatOf: formatOf,
        familyOf: familyOf,
        markCancelled: markCancelled,
        buildRecentPanel: buildRecentPanel,
        renderRecent: renderRecent,
        buildNewPanel: buildNewPanel,
        buildDocumentsPanel: buildDocumentsPanel,
        renderDocuments: renderDocuments,
        relativeTime: relativeTime,
        assetBase: assetBase,
        buildSettingsPanel: buildSettingsPanel,
        refreshSettings: refreshSettings,
        refreshFolder: refreshFolder,
        storeGet: storeGet,
        storeAdd: storeAdd,
        renderFooter: renderFooter,
        templateTitle: null
    };
    window.HP = HP;

    if (/(^|\s)offline(\s|$)/.test(document.body.className)) {
        initLocalPage();
    }
}(window, document));
