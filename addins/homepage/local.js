// Shared by the local homepages and the online homepage: texts in three
// languages, calls into the page API, the new-document tiles, the recent
// documents, the recently downloaded templates, the search, the keyboard's
// ways through the page and the settings. ES5 only: the view runs an older
// engine.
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
            unknown: '—',
            skipToTemplates: 'Skip to templates',
            searchPlaceholder: 'Search templates and documents',
            searchHint: 'Search the templates of every application and your recent documents by name or folder',
            searchSummary: 'Results for “{1}”: {0}',
            noMatches: 'No templates or documents match “{0}”.',
            clearSearch: 'Clear the search',
            groupTemplates: '{0} templates',
            groupDocuments: '{0} documents',
            groupCount: '{0} ({1})',
            collections: 'Template collections',
            openNamed: 'Open {0}',
            appsLabel: 'Applications',
            categoriesLabel: 'Categories',
            openTile: 'Open…',
            openTileSub: 'A file on this computer',
            filtersLabel: 'Show',
            filterAll: 'All',
            'filter.vrd': 'Documents',
            'filter.sq': 'Spreadsheets',
            'filter.prz': 'Presentations',
            docsFilterEmpty: 'None of your recent documents is of this kind.',
            'when.pinned': 'Pinned',
            'when.today': 'Today',
            'when.yesterday': 'Yesterday',
            'when.week': 'This week',
            'when.earlier': 'Earlier',
            myTemplatesTitle: 'My templates',
            myTemplatesFolder: 'Kept in {0}',
            myTemplatesEmpty: 'No templates of your own yet. In a document, choose File › Save as Template…, or put a file of the suite into {0}.',
            myTemplatesNoFolder: 'Your desktop names no Templates folder, so there is no place for templates of your own. Set XDG_TEMPLATES_DIR in ~/.config/user-dirs.dirs (for instance to "$HOME/Templates"), and they appear here.',
            newFromTemplate: 'New',
            newFromTemplateNamed: 'New document from {0}',
            newFromFailed: 'No new document could be made from this template. It may have been moved or deleted.',
            removeTemplate: 'Remove',
            removeTemplateHint: 'Move this template to the trash',
            confirmRemoveTitle: 'Move “{0}” to the trash?',
            confirmRemoveText: 'The template leaves this list. You can restore it from your desktop’s trash.',
            confirmRemove: 'Move to trash',
            cancelAction: 'Cancel',
            removeFailed: 'The template could not be moved to the trash.',
            galleryTitle: 'Templates',
            useTemplate: 'Use',
            useFailed: 'This template could not be opened.',
            includedTitle: 'Included with the suite',
            includedHint: 'These come with the suite and work without the network.'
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
            unknown: '—',
            skipToTemplates: '跳至模板',
            searchPlaceholder: '搜索模板和文档',
            searchHint: '按名称或文件夹搜索各个应用的模板和最近使用的文档',
            searchSummary: '“{1}”的搜索结果：{0} 项',
            noMatches: '没有与“{0}”匹配的模板或文档。',
            clearSearch: '清除搜索',
            groupTemplates: '{0}模板',
            groupDocuments: '{0}文档',
            groupCount: '{0}（{1}）',
            collections: '模板合集',
            openNamed: '打开{0}',
            appsLabel: '应用',
            categoriesLabel: '类别',
            openTile: '打开…',
            openTileSub: '此电脑上的文件',
            filtersLabel: '显示',
            filterAll: '全部',
            'filter.vrd': '文档',
            'filter.sq': '表格',
            'filter.prz': '演示文稿',
            docsFilterEmpty: '最近使用的文档中没有这一类。',
            'when.pinned': '已固定',
            'when.today': '今天',
            'when.yesterday': '昨天',
            'when.week': '本周',
            'when.earlier': '更早',
            myTemplatesTitle: '我的模板',
            myTemplatesFolder: '保存在 {0}',
            myTemplatesEmpty: '还没有您自己的模板。在文档中选择“文件 › 另存为模板…”，或将办公套件的文件放入 {0}。',
            myTemplatesNoFolder: '您的桌面没有指定“模板”文件夹，因此无处保存您自己的模板。请在 ~/.config/user-dirs.dirs 中设置 XDG_TEMPLATES_DIR（例如 "$HOME/Templates"），模板就会显示在这里。',
            newFromTemplate: '新建',
            newFromTemplateNamed: '用 {0} 新建文档',
            newFromFailed: '无法用此模板新建文档，它可能已被移动或删除。',
            removeTemplate: '移除',
            removeTemplateHint: '将此模板移到回收站',
            confirmRemoveTitle: '要将“{0}”移到回收站吗？',
            confirmRemoveText: '该模板将从列表中移除。您可以从桌面的回收站中恢复它。',
            confirmRemove: '移到回收站',
            cancelAction: '取消',
            removeFailed: '无法将该模板移到回收站。',
            galleryTitle: '模板',
            useTemplate: '使用',
            useFailed: '无法打开此模板。',
            includedTitle: '办公套件自带',
            includedHint: '这些模板随办公套件提供，无需联网即可使用。'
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
            unknown: '—',
            skipToTemplates: 'テンプレートへ移動',
            searchPlaceholder: 'テンプレートとドキュメントを検索',
            searchHint: 'すべてのアプリのテンプレートと最近使ったドキュメントを、名前やフォルダーで検索します',
            searchSummary: '「{1}」の検索結果：{0} 件',
            noMatches: '「{0}」に一致するテンプレートやドキュメントはありません。',
            clearSearch: '検索をクリア',
            groupTemplates: '{0}のテンプレート',
            groupDocuments: '{0}のドキュメント',
            groupCount: '{0}（{1}）',
            collections: 'テンプレート集',
            openNamed: '{0}を開く',
            appsLabel: 'アプリ',
            categoriesLabel: 'カテゴリ',
            openTile: '開く…',
            openTileSub: 'このコンピューターのファイル',
            filtersLabel: '表示',
            filterAll: 'すべて',
            'filter.vrd': '文書',
            'filter.sq': 'スプレッドシート',
            'filter.prz': 'プレゼンテーション',
            docsFilterEmpty: '最近使ったドキュメントに、この種類のものはありません。',
            'when.pinned': '固定済み',
            'when.today': '今日',
            'when.yesterday': '昨日',
            'when.week': '今週',
            'when.earlier': 'それ以前',
            myTemplatesTitle: 'マイ テンプレート',
            myTemplatesFolder: '保存先: {0}',
            myTemplatesEmpty: '自分のテンプレートはまだありません。ドキュメントで［ファイル］›［テンプレートとして保存…］を選ぶか、オフィス スイートのファイルを {0} に置いてください。',
            myTemplatesNoFolder: 'デスクトップに「テンプレート」フォルダーが設定されていないため、自分のテンプレートを置く場所がありません。~/.config/user-dirs.dirs で XDG_TEMPLATES_DIR を設定すると（例: "$HOME/Templates"）、ここに表示されます。',
            newFromTemplate: '新規作成',
            newFromTemplateNamed: '{0} から新規作成',
            newFromFailed: 'このテンプレートから新しいドキュメントを作成できませんでした。移動または削除された可能性があります。',
            removeTemplate: '削除',
            removeTemplateHint: 'このテンプレートをごみ箱に移動します',
            confirmRemoveTitle: '「{0}」をごみ箱に移動しますか？',
            confirmRemoveText: 'テンプレートはこの一覧から消えます。デスクトップのごみ箱から元に戻せます。',
            confirmRemove: 'ごみ箱に移動',
            cancelAction: 'キャンセル',
            removeFailed: 'テンプレートをごみ箱に移動できませんでした。',
            galleryTitle: 'テンプレート',
            useTemplate: '使う',
            useFailed: 'このテンプレートを開けませんでした。',
            includedTitle: 'オフィス スイートに付属',
            includedHint: 'オフィス スイートに付属しているので、ネットワークなしで使えます。'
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

    // --- Keyboard -----------------------------------------------------------

    var CONTROLS = 'a[href], button, input, select, textarea';

    function matches(node, selector) {
        /** @type {*} */
        var e = node;
        var test = e.matches || e.webkitMatchesSelector;
        return node.nodeType === 1 && test.call(node, selector);
    }

    // node or the nearest of its ancestors inside root that fits selector.
    function closest(node, selector, root) {
        while (node && node !== root && node.nodeType === 1) {
            if (matches(node, selector)) {
                return node;
            }
            node = node.parentNode;
        }
        return null;
    }

    function toArray(list) {
        return Array.prototype.slice.call(list);
    }

    var lastId = 0;

    // The element's id, given one when it has none.
    function idOf(node) {
        if (!node.id) {
            lastId += 1;
            node.id = 'hp-' + lastId;
        }
        return node.id;
    }

    // node's description for a screen reader is what target says.
    function describedBy(node, target) {
        node.setAttribute('aria-describedby', idOf(target));
    }

    // Which of its item's controls an element is ("open", "pin", ...).
    function controlName(node) {
        return node && node.getAttribute ? node.getAttribute('data-control') || '' : '';
    }

    // The controls of an item that the keyboard can reach, or all of them
    // (hidden and disabled ones too); never those kept out of the Tab order.
    function controlsOf(item, all) {
        var list = matches(item, CONTROLS) ? [item] : toArray(item.querySelectorAll(CONTROLS));
        return list.filter(function (c) {
            return !c.hasAttribute('data-notab') && (all || (!c.disabled && !c.hidden && !closest(c, '[hidden]', item)));
        });
    }

    // One Tab stop for a set of cards or tiles: the controls of the current
    // item are in the Tab order, those of the others are not. The arrow keys
    // go to the same control of the item beside, above or below, Home and
    // End to the first and the last item.
    var MOVES = { 35: 'last', 36: 'first', 37: 'left', 38: 'up', 39: 'right', 40: 'down' };

    function rovingItems(box) {
        return toArray(box.querySelectorAll(box.getAttribute('data-roving'))).filter(function (item) {
            return controlsOf(item).length > 0;
        });
    }

    function currentItem(box, items) {
        var key = box.getAttribute('data-current');
        var i;
        for (i = 0; i < items.length; i += 1) {
            if (items[i].getAttribute('data-key') === key) {
                return items[i];
            }
        }
        return items[0] || null;
    }

    function syncRoving(box) {
        var current;
        if (!box || !box.hasAttribute('data-roving')) {
            return;
        }
        current = currentItem(box, rovingItems(box));
        toArray(box.querySelectorAll(box.getAttribute('data-roving'))).forEach(function (item) {
            controlsOf(item, true).forEach(function (c) {
                c.tabIndex = item === current ? 0 : -1;
            });
        });
    }

    function focusItem(box, item, control) {
        var controls = controlsOf(item);
        var pick = controls[0];
        var i;
        for (i = 0; i < controls.length; i += 1) {
            if (control && controlName(controls[i]) === control) {
                pick = controls[i];
            }
        }
        box.setAttribute('data-current', item.getAttribute('data-key') || '');
        syncRoving(box);
        if (pick) {
            pick.focus();
        }
    }

    // The item in the row above or below whose middle is nearest.
    function itemInNextRow(items, item, down) {
        var from = item.getBoundingClientRect();
        var middle = (from.left + from.right) / 2;
        var best = null;
        var bestRow = 0;
        var bestDistance = 0;
        items.forEach(function (other) {
            var r = other.getBoundingClientRect();
            var row = down ? r.top : -r.bottom;
            var distance = Math.abs((r.left + r.right) / 2 - middle);
            if (other === item || (down ? r.top < from.bottom - 1 : r.bottom > from.top + 1)) {
                return;
            }
            if (best === null || row < bestRow - 1 || (Math.abs(row - bestRow) <= 1 && distance < bestDistance)) {
                best = other;
                bestRow = row;
                bestDistance = distance;
            }
        });
        return best;
    }

    function rovingKey(e) {
        var box = e.currentTarget;
        var move = MOVES[e.keyCode];
        var item;
        var items;
        var i;
        var target;
        if (!move || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || matches(e.target, 'input, textarea, select')) {
            return;
        }
        item = closest(e.target, box.getAttribute('data-roving'), box);
        items = rovingItems(box);
        i = items.indexOf(item);
        if (i < 0) {
            return;
        }
        e.preventDefault();
        if (move === 'first' || move === 'last') {
            target = items[move === 'first' ? 0 : items.length - 1];
        } else if (move === 'left' || move === 'right') {
            target = items[move === 'left' ? i - 1 : i + 1];
        } else {
            target = itemInNextRow(items, item, move === 'down');
        }
        if (target) {
            focusItem(box, target, controlName(e.target));
        }
    }

    function rovingFocus(e) {
        var box = e.currentTarget;
        var item = closest(e.target, box.getAttribute('data-roving'), box);
        if (item && item.getAttribute('data-key') !== box.getAttribute('data-current')) {
            box.setAttribute('data-current', item.getAttribute('data-key') || '');
            syncRoving(box);
        }
    }

    function roving(box, itemSelector) {
        if (box && !box.hasAttribute('data-roving')) {
            box.setAttribute('data-roving', itemSelector);
            box.addEventListener('keydown', rovingKey, false);
            box.addEventListener('focusin', rovingFocus, false);
        }
        syncRoving(box);
        return box;
    }

    // Where the keyboard is inside box: the item (by its data-key), the
    // item's place and which of its controls.
    function focusPlace(box, itemSelector) {
        var e = document.activeElement;
        var item;
        if (!box || !e || e === document.body || !box.contains(e)) {
            return null;
        }
        item = closest(e, itemSelector, box);
        return {
            element: e,
            key: item ? item.getAttribute('data-key') : null,
            index: item ? toArray(box.querySelectorAll(itemSelector)).indexOf(item) : 0,
            control: controlName(e)
        };
    }

    // After a redraw the keyboard goes back to the same control of the same
    // item, or of the item that took its place.
    function restoreFocus(box, itemSelector, place) {
        var items;
        var item = null;
        var i;
        if (!place || (box.contains(place.element) && document.activeElement === place.element)) {
            return;
        }
        items = toArray(box.querySelectorAll(itemSelector)).filter(function (it) {
            return controlsOf(it).length > 0;
        });
        for (i = 0; i < items.length && !item; i += 1) {
            if (place.key !== null && items[i].getAttribute('data-key') === place.key) {
                item = items[i];
            }
        }
        if (!item && items.length) {
            item = items[Math.min(Math.max(place.index, 0), items.length - 1)];
        }
        if (item) {
            focusItem(closest(item.parentNode, '[data-roving]', null) || box, item, place.control);
        }
    }

    // Makes box hold one child per entry, in order. A child whose key and
    // signature are unchanged stays the same element: a button under the
    // pointer is not replaced between press and release, and the keyboard
    // stays where it is.
    function reconcile(box, entries, keyOf, signatureOf, build) {
        var place = focusPlace(box, '[data-key]');
        var old = {};
        var nodes = [];
        var i;
        var key;
        var signature;
        var node;
        for (i = 0; i < box.children.length; i += 1) {
            old[box.children[i].getAttribute('data-key')] = box.children[i];
        }
        for (i = 0; i < entries.length; i += 1) {
            key = String(keyOf(entries[i]));
            signature = signatureOf(entries[i]);
            node = has(old, key) ? old[key] : null;
            if (node && node.getAttribute('data-signature') === signature) {
                delete old[key];
            } else {
                node = build(entries[i]);
                node.setAttribute('data-key', key);
                node.setAttribute('data-signature', signature);
            }
            nodes.push(node);
        }
        for (i = 0; i < nodes.length; i += 1) {
            if (box.children[i] !== nodes[i]) {
                box.insertBefore(nodes[i], box.children[i] || null);
            }
        }
        while (box.children.length > nodes.length) {
            box.removeChild(box.children[box.children.length - 1]);
        }
        syncRoving(box);
        restoreFocus(box, '[data-key]', place);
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

    // The suite says which application opens which files.
    var applications = null;

    function familyOf(formatName) {
        var i;
        if (!applications || !applications.length) {
            applications = parseObjects(call('GetApplications'), function (a) {
                return typeof a.name === 'string' && a.documentSuffixes instanceof Array
                    && a.templateSuffixes instanceof Array;
            });
        }
        for (i = 0; i < applications.length; i += 1) {
            if (applications[i].documentSuffixes.indexOf(formatName) >= 0
                    || applications[i].templateSuffixes.indexOf(formatName) >= 0) {
                return applications[i].name;
            }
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

    // The store's names of its categories, by folder, which the online
    // homepage keeps for the pages that have no catalogue of their own.
    var CATEGORY_KEY = 'categoryTitles';
    var storedCategories = null;
    var COLLECTION_FOLDERS = [FILE_SET_FOLDER, 'Template collections', 'テンプレート集'];

    function namesIn(names) {
        var name = names && typeof names === 'object' ? names[lang] || names.en : '';
        return typeof name === 'string' ? name : '';
    }

    // The category a download's folder stands for, in the page's language:
    // the store's title where the store gave one, the collection folder's
    // own name, else the folder's name.
    function categoryTitle(folder) {
        var name = HP.categoryNames ? namesIn(HP.categoryNames(folder)) : '';
        if (!name) {
            if (storedCategories === null) {
                try {
                    storedCategories = JSON.parse(storeGet(CATEGORY_KEY) || '{}');
                } catch (e) {
                    storedCategories = {};
                }
                if (!storedCategories || typeof storedCategories !== 'object') {
                    storedCategories = {};
                }
            }
            name = has(storedCategories, folder) ? namesIn(storedCategories[folder]) : '';
        }
        if (!name && COLLECTION_FOLDERS.indexOf(folder) >= 0) {
            name = t('collections');
        }
        return name || folder;
    }

    // categories: { folder: { en: …, zh: …, ja: … } }; written only when it changed.
    function rememberCategories(categories) {
        var text = JSON.stringify(categories);
        if (storeGet(CATEGORY_KEY) !== text) {
            storeAdd(CATEGORY_KEY, text);
        }
        storedCategories = categories;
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
                    category: typeof history[i].category === 'string' ? history[i].category : '',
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
            state = categoryTitle(entry.category || folderName(entry.path)) + ' · ' + relativeTime(entry.time);
        } else if (entry.downloaded) {
            // The file's name, or where it lies when the title is the name already.
            state = title !== fileName(entry.path) ? fileName(entry.path) : categoryTitle(folderName(entry.path));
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
            actions.firstChild.setAttribute('data-control', 'open');
            actions.lastChild.setAttribute('data-control', 'show');
            describedBy(actions.firstChild, name);
            describedBy(actions.lastChild, name);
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
        roving(list, '.recent-item');
        empty = el('p', 'muted empty', t('recentEmpty'));
        empty.id = 'recent-empty';
        message = el('p', 'message');
        message.id = 'recent-msg';
        panel.appendChild(list);
        panel.appendChild(empty);
        panel.appendChild(message);
    }

    function recentKey(entry) {
        return entry.history ? 'h:' + entry.path : 'w:' + entry.wdid;
    }

    // What an item shows, for telling whether it must be drawn again: the
    // times shown change with the minute.
    function recentSignature(entry) {
        return JSON.stringify([entry, has(cancelledSet(), entry.wdid), titleFor(entry.wdid, entry.path),
            categoryTitle(entry.category || folderName(entry.path)), Math.floor(new Date().getTime() / 60000)]);
    }

    // Returns the entries shown, so that a page can mark its own views. Only
    // the items that changed are drawn again.
    function renderRecent(running) {
        var list = byId('recent');
        var entries;
        if (!list) {
            return [];
        }
        entries = recentEntries(running === undefined ? parseList(call('GetDownList', 100)) : running);
        forgetCancelled(entries);
        reconcile(list, entries.filter(function (entry) {
            return recentOptions.showRunning || !entry.running;
        }), recentKey, recentSignature, recentItem);
        byId('recent-empty').style.display = list.children.length ? 'none' : '';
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
        tile.setAttribute('data-key', app);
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

    var FOLDER_PATH = 'M4 9.5a2 2 0 0 1 2-2h7.2l3 3H30a2 2 0 0 1 2 2V28a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z';

    // The shell's own Open dialog: what the user picks opens in its application.
    function openTile() {
        var tile = button('new-tile open-tile', null, function () {
            call('OpenDocumentDialog');
        });
        var svg = document.createElementNS(SVG, 'svg');
        var shape = document.createElementNS(SVG, 'path');
        var text = el('span', 'new-text');
        tile.setAttribute('data-key', 'open');
        svg.setAttribute('viewBox', '0 0 36 36');
        svg.setAttribute('width', '36');
        svg.setAttribute('height', '36');
        svg.setAttribute('aria-hidden', 'true');
        svg.setAttribute('class', 'new-icon');
        shape.setAttribute('d', FOLDER_PATH);
        shape.setAttribute('fill', '#f2c94c');
        shape.setAttribute('stroke', '#b58a13');
        shape.setAttribute('stroke-width', '1.2');
        svg.appendChild(shape);
        tile.appendChild(svg);
        text.appendChild(el('span', 'new-label', t('openTile')));
        text.appendChild(el('span', 'new-sub', t('openTileSub')));
        tile.appendChild(text);
        return tile;
    }

    // One tile per application of the suite, the page's own first, then Open….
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
        row.appendChild(openTile());
        panel.appendChild(row);
        roving(row, '.new-tile');
        message = el('p', 'message');
        message.id = 'new-msg';
        panel.appendChild(message);
    }

    // --- Recent documents ---------------------------------------------------

    // As many as a few rows of cards hold on a common screen; enough are
    // asked for that each filter still has some to show.
    var DOC_COUNT = 12;
    var DOC_FETCH = 30;
    var FILTERS = ['all', 'vrd', 'sq', 'prz'];
    var FILTER_KEY = 'recentFilter';
    var WHEN = ['pinned', 'today', 'yesterday', 'week', 'earlier'];
    var docsFilter = null;

    function folderPath(path) {
        var parts = String(path).split('/');
        parts.pop();
        return parts.join('/') || '/';
    }

    // Which part of the list a time in milliseconds falls into, seen at
    // nowMs: "today", "yesterday", "week" (earlier this week, which begins
    // on Monday) or "earlier". Calendar days, whatever a day's length; a
    // time ahead of the clock is today's, an unknown one earlier.
    function dateGroup(ms, nowMs) {
        var now = new Date(nowMs === undefined ? new Date().getTime() : nowMs);
        var y = now.getFullYear();
        var m = now.getMonth();
        var d = now.getDate();
        var then = Number(ms);
        if (!(then > 0) || !isFinite(then)) {
            return 'earlier';
        }
        if (then >= new Date(y, m, d).getTime()) {
            return 'today';
        }
        if (then >= new Date(y, m, d - 1).getTime()) {
            return 'yesterday';
        }
        if (then >= new Date(y, m, d - (now.getDay() + 6) % 7).getTime()) {
            return 'week';
        }
        return 'earlier';
    }

    // The documents a filter shows ("all" or an application), at most
    // count: the pinned ones first, then the others by when they were used,
    // each group in the list's order. [{ id, docs }], empty groups left out.
    function recentView(docs, filter, count, nowMs) {
        var groups = {};
        var shown = 0;
        WHEN.forEach(function (id) {
            groups[id] = [];
        });
        docs.filter(function (doc) {
            return filter === 'all' || doc.app === filter;
        }).forEach(function (doc) {
            if (doc.pinned === true) {
                groups.pinned.push(doc);
            }
        });
        docs.filter(function (doc) {
            return (filter === 'all' || doc.app === filter) && doc.pinned !== true;
        }).forEach(function (doc) {
            groups[dateGroup(doc.modified, nowMs)].push(doc);
        });
        return WHEN.map(function (id) {
            var part = groups[id].slice(0, Math.max(0, count - shown));
            shown += part.length;
            return { id: id, docs: part };
        }).filter(function (group) {
            return group.docs.length > 0;
        });
    }

    function docCard(doc) {
        var card = el('div', 'doc-card' + (doc.exists ? '' : ' is-missing') + (doc.pinned ? ' is-pinned' : ''));
        var title = doc.name || fileName(doc.path);
        var thumb = button('doc-thumb', null, function () {
            openRecentDocument(doc);
        });
        var picture = el('img', doc.thumbnailData ? 'doc-picture' : 'doc-icon');
        var body = el('div', 'doc-body');
        var name = el('div', 'doc-name', title);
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
        card.setAttribute('role', 'listitem');
        // The picture opens the document for the mouse; the keyboard has Open.
        thumb.setAttribute('data-notab', '');
        thumb.tabIndex = -1;
        thumb.setAttribute('aria-label', format(t('openNamed'), [title]));
        thumb.disabled = !doc.exists;
        picture.src = doc.thumbnailData || appIcon(doc.app);
        picture.alt = '';
        thumb.appendChild(picture);
        if (doc.pinned) {
            mark = el('span', 'pin-mark');
            mark.title = t('docPinned');
            mark.appendChild(icon(PIN_PATH, true));
            thumb.appendChild(mark);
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
        open.setAttribute('data-control', 'open');
        actions.appendChild(open);
        actions.appendChild(iconButton('pin' + (doc.pinned ? ' is-on' : ''), doc.pinned ? t('unpin') : t('pin'),
            doc.pinned ? t('unpinHint') : t('pinHint'), icon(PIN_PATH, doc.pinned), function () {
                pinRecentDocument(doc);
            }));
        actions.lastChild.setAttribute('aria-pressed', doc.pinned ? 'true' : 'false');
        actions.lastChild.setAttribute('data-control', 'pin');
        actions.appendChild(iconButton('remove', t('remove'), t('removeHint'), icon(REMOVE_PATH, false), function () {
            removeRecentDocument(doc);
        }));
        actions.lastChild.setAttribute('data-control', 'remove');
        toArray(actions.children).forEach(function (control) {
            describedBy(control, name);
        });
        body.appendChild(actions);
        card.appendChild(body);
        return card;
    }

    function currentFilter() {
        var saved;
        if (docsFilter === null) {
            saved = storeGet(FILTER_KEY);
            docsFilter = FILTERS.indexOf(saved) >= 0 ? saved : 'all';
        }
        return docsFilter;
    }

    function updateFilterChips() {
        var box = byId('docs-filters');
        if (!box) {
            return;
        }
        toArray(box.querySelectorAll('.chip')).forEach(function (chip) {
            var on = chip.getAttribute('data-key') === currentFilter();
            chip.className = 'chip' + (on ? ' is-active' : '');
            chip.setAttribute('aria-pressed', on ? 'true' : 'false');
        });
    }

    function chooseFilter(filter) {
        docsFilter = filter;
        if (storeGet(FILTER_KEY) !== filter) {
            storeAdd(FILTER_KEY, filter);
        }
        updateFilterChips();
        renderDocuments();
    }

    // Chips that show all recent documents or those of one application.
    function filterChips() {
        var box = el('div', 'chips doc-filters');
        box.id = 'docs-filters';
        box.setAttribute('role', 'toolbar');
        box.setAttribute('aria-label', t('filtersLabel'));
        FILTERS.forEach(function (filter) {
            var chip = button('chip', t(filter === 'all' ? 'filterAll' : 'filter.' + filter), function () {
                chooseFilter(filter);
            });
            chip.setAttribute('data-key', filter);
            box.appendChild(chip);
        });
        return box;
    }

    function buildDocumentsPanel(panel) {
        var list;
        var empty;
        var message;
        var chips;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'section-title', t('docsTitle')));
        chips = filterChips();
        panel.appendChild(chips);
        roving(chips, '.chip');
        updateFilterChips();
        list = el('div', 'doc-groups');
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

    function docSignature(doc) {
        return JSON.stringify(doc) + '|' + (doc.exists ? relativeTime(doc.modified) : '');
    }

    // A group's heading and its list of cards, which renderDocuments fills.
    function docGroup(group) {
        var section = el('section', 'doc-group');
        var heading = el('h3', 'group-title', t('when.' + group.id));
        var list = el('div', 'docs');
        section.setAttribute('aria-labelledby', idOf(heading));
        list.setAttribute('role', 'list');
        section.appendChild(heading);
        section.appendChild(list);
        roving(list, '.doc-card');
        return section;
    }

    // Draws again only the cards that changed; the keyboard stays on the same
    // button of the same document, or of the one that took its place.
    function renderDocuments() {
        var box = byId('docs');
        var docs;
        var groups;
        var empty;
        var place;
        if (!box) {
            return;
        }
        place = focusPlace(box, '.doc-card');
        docs = parseEntries(call('GetRecentDocuments', DOC_FETCH));
        groups = recentView(docs, currentFilter(), DOC_COUNT);
        reconcile(box, groups, function (group) {
            return 'when:' + group.id;
        }, function (group) {
            return group.id + '|' + lang;
        }, docGroup);
        groups.forEach(function (group, i) {
            reconcile(box.children[i].querySelector('.docs'), group.docs, function (doc) {
                return doc.path;
            }, docSignature, docCard);
        });
        // A card that went to another group (pinned now) keeps the keyboard.
        restoreFocus(box, '.doc-card', place);
        empty = byId('docs-empty');
        empty.textContent = docs.length && !groups.length ? t('docsFilterEmpty') : t('docsEmpty');
        empty.style.display = groups.length ? 'none' : '';
    }

    // After a change of the desktop's list, or of this page's.
    function documentsChanged() {
        renderDocuments();
        refreshSearch();
    }

    function openRecentDocument(doc) {
        var ok = call('OpenRecentDocument', doc.path);
        documentsChanged();
        showMessage('docs-msg', ok === false ? t('docOpenFailed') : '', ok === false);
    }

    function pinRecentDocument(doc) {
        call('PinRecentDocument', doc.path, !doc.pinned);
        documentsChanged();
    }

    function removeRecentDocument(doc) {
        call('RemoveRecentDocument', doc.path);
        documentsChanged();
    }

    // The suite tells the page when the desktop's list of recent documents
    // changed, and when its tab is current again (a template may have been
    // saved meanwhile); the page asks again when its window gets the focus.
    function followRecentDocuments() {
        window.addEventListener('recentdocumentschange', documentsChanged, false);
        window.addEventListener('usertemplateschange', function () {
            renderMyTemplates();
        }, false);
    }

    // --- Asking first -------------------------------------------------------

    // A question in the page, for the keyboard and a screen reader alike:
    // the focus goes to its safe answer, stays inside it, and comes back to
    // what had it. done(true) for the first answer, done(false) otherwise.
    function askFirst(question, detail, yes, no, done) {
        var opener = /** @type {HTMLElement} */ (document.activeElement);
        var backdrop = el('div', 'confirm-backdrop');
        var box = el('div', 'confirm');
        var title = el('h2', 'confirm-title', question);
        var text = el('p', 'confirm-text', detail);
        var actions = el('div', 'confirm-actions');
        var ok;
        var cancel;
        function close(answer) {
            if (backdrop.parentNode) {
                backdrop.parentNode.removeChild(backdrop);
            }
            if (opener && opener.focus && document.body.contains(opener)) {
                opener.focus();
            }
            done(answer);
        }
        ok = button('btn btn-primary confirm-yes', yes, function () {
            close(true);
        });
        cancel = button('btn confirm-no', no, function () {
            close(false);
        });
        box.id = 'confirm';
        box.setAttribute('role', 'alertdialog');
        box.setAttribute('aria-modal', 'true');
        box.setAttribute('aria-labelledby', idOf(title));
        box.setAttribute('aria-describedby', idOf(text));
        box.addEventListener('keydown', function (e) {
            if (e.keyCode === 27) {
                e.preventDefault();
                close(false);
            } else if (e.keyCode === 9) {
                // Tab goes round the two answers.
                e.preventDefault();
                (document.activeElement === ok ? cancel : ok).focus();
            }
        }, false);
        box.appendChild(title);
        box.appendChild(text);
        actions.appendChild(ok);
        actions.appendChild(cancel);
        box.appendChild(actions);
        backdrop.appendChild(box);
        document.body.appendChild(backdrop);
        cancel.focus();
        return box;
    }

    // --- My templates -------------------------------------------------------

    // The user's own templates, from the desktop's Templates folder.
    var MY_TEMPLATE_COUNT = 12;

    function myTemplateCard(tpl) {
        var card = el('div', 'doc-card my-template');
        var title = tpl.name || fileName(tpl.path);
        var thumb = button('doc-thumb', null, function () {
            newFromUserTemplate(tpl);
        });
        var picture = el('img', tpl.thumbnailData ? 'doc-picture' : 'doc-icon');
        var body = el('div', 'doc-body');
        var name = el('div', 'doc-name', title);
        var when = el('div', 'doc-time', relativeTime(tpl.modified));
        var actions = el('div', 'doc-actions');
        var create = button('btn btn-primary btn-small new-from', t('newFromTemplate'), function () {
            newFromUserTemplate(tpl);
        });
        card.setAttribute('data-path', tpl.path);
        card.setAttribute('data-app', tpl.app);
        card.setAttribute('role', 'listitem');
        thumb.setAttribute('data-notab', '');
        thumb.tabIndex = -1;
        thumb.setAttribute('aria-label', format(t('newFromTemplateNamed'), [title]));
        picture.src = tpl.thumbnailData || appIcon(tpl.app);
        picture.alt = '';
        thumb.appendChild(picture);
        card.appendChild(thumb);
        name.title = tpl.path;
        body.appendChild(name);
        body.appendChild(el('div', 'doc-folder', t('app.' + tpl.app)));
        body.appendChild(when);
        create.setAttribute('data-control', 'new');
        actions.appendChild(create);
        actions.appendChild(iconButton('remove', t('removeTemplate'), t('removeTemplateHint'), icon(REMOVE_PATH, false),
            function () {
                removeUserTemplate(tpl);
            }));
        actions.lastChild.setAttribute('data-control', 'remove');
        toArray(actions.children).forEach(function (control) {
            describedBy(control, name);
        });
        body.appendChild(actions);
        card.appendChild(body);
        return card;
    }

    function buildMyTemplatesPanel(panel) {
        var list;
        var where;
        var empty;
        var message;
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'section-title', t('myTemplatesTitle')));
        where = el('p', 'muted folder-line');
        where.id = 'my-templates-folder';
        panel.appendChild(where);
        list = el('div', 'docs');
        list.id = 'my-templates';
        list.setAttribute('role', 'list');
        roving(list, '.doc-card');
        empty = el('p', 'muted empty');
        empty.id = 'my-templates-empty';
        message = el('p', 'message');
        message.id = 'my-templates-msg';
        message.setAttribute('role', 'status');
        panel.appendChild(list);
        panel.appendChild(empty);
        panel.appendChild(message);
    }

    function renderMyTemplates() {
        var list = byId('my-templates');
        var templates;
        var folder;
        if (!list) {
            return;
        }
        templates = parseEntries(call('GetUserTemplates', MY_TEMPLATE_COUNT));
        folder = call('GetUserTemplateFolder');
        folder = typeof folder === 'string' ? folder : '';
        reconcile(list, templates, function (tpl) {
            return tpl.path;
        }, function (tpl) {
            return JSON.stringify(tpl) + '|' + relativeTime(tpl.modified);
        }, myTemplateCard);
        byId('my-templates-folder').textContent = folder && templates.length ? format(t('myTemplatesFolder'), [folder]) : '';
        byId('my-templates-empty').textContent = folder ? format(t('myTemplatesEmpty'), [folder]) : t('myTemplatesNoFolder');
        byId('my-templates-empty').style.display = templates.length ? 'none' : '';
    }

    function newFromUserTemplate(tpl) {
        var ok = call('NewFromUserTemplate', tpl.path);
        if (ok === false) {
            renderMyTemplates();
        }
        showMessage('my-templates-msg', ok === false ? t('newFromFailed') : '', ok === false);
    }

    function removeUserTemplate(tpl) {
        askFirst(format(t('confirmRemoveTitle'), [tpl.name || fileName(tpl.path)]), t('confirmRemoveText'),
            t('confirmRemove'), t('cancelAction'), function (yes) {
                var ok;
                if (!yes) {
                    return;
                }
                ok = call('RemoveUserTemplate', tpl.path);
                renderMyTemplates();
                showMessage('my-templates-msg', ok === false ? t('removeFailed') : '', ok === false);
            });
    }

    // --- The suite's own templates ------------------------------------------

    var included = null;

    // The templates the suite ships, asked for once.
    function includedTemplates() {
        if (included === null) {
            included = parseObjects(call('GetIncludedTemplates'), function (e) {
                return typeof e.id === 'string' && APPS.indexOf(e.app) >= 0;
            });
        }
        return included;
    }

    function titleIn(titles) {
        var name = titles && typeof titles === 'object' ? titles[lang] || titles.en : '';
        return typeof name === 'string' ? name : '';
    }

    function openIncluded(tpl, messageId) {
        var ok = call('OpenIncludedTemplate', tpl.id);
        showMessage(messageId, ok === false ? t('useFailed') : '', ok === false);
    }

    // A gallery card for an included template; messageId is where a failure shows.
    function includedCard(tpl, messageId) {
        var box = el('div', 'icard');
        var title = titleIn(tpl.titles) || fileName(tpl.file);
        var thumb = button('thumb', null, function () {
            openIncluded(tpl, messageId);
        });
        var image = el('img');
        var info = el('div', 'tcard-body');
        var name = el('div', 'tcard-title', title);
        var meta = el('div', 'tcard-meta');
        var actions = el('div', 'tcard-actions');
        var use = button('btn btn-primary btn-small use', t('useTemplate'), function () {
            openIncluded(tpl, messageId);
        });
        box.setAttribute('data-key', 'inc:' + tpl.id);
        box.setAttribute('data-included', tpl.id);
        box.setAttribute('data-app', tpl.app);
        box.setAttribute('role', 'listitem');
        image.src = tpl.previewData || appIcon(tpl.app);
        image.width = 144;
        image.height = 108;
        image.alt = '';
        thumb.appendChild(image);
        thumb.tabIndex = -1;
        thumb.setAttribute('data-notab', '');
        thumb.setAttribute('aria-label', title);
        box.appendChild(thumb);
        info.appendChild(name);
        meta.appendChild(el('span', 'badge badge-' + tpl.app, formatOf(tpl.file)));
        meta.appendChild(el('span', 'tcard-size', t('app.' + tpl.app)));
        info.appendChild(meta);
        use.setAttribute('data-control', 'use');
        describedBy(use, name);
        actions.appendChild(use);
        info.appendChild(actions);
        box.appendChild(info);
        return box;
    }

    // A list of cards of the templates, one Tab stop for all.
    function includedCards(templates, messageId) {
        var list = el('div', 'cards');
        list.setAttribute('role', 'list');
        templates.forEach(function (tpl) {
            list.appendChild(includedCard(tpl, messageId));
        });
        roving(list, '.icard');
        return list;
    }

    // The local page's gallery: the included templates of each application,
    // the page's own first.
    function buildGalleryPanel(panel, current) {
        var message;
        var order = [current].concat(APPS.filter(function (app) {
            return app !== current;
        }));
        if (!panel) {
            return;
        }
        clear(panel);
        panel.appendChild(el('h2', 'section-title', t('galleryTitle')));
        panel.appendChild(el('p', 'muted gallery-hint', t('includedHint')));
        order.forEach(function (app) {
            var templates = includedTemplates().filter(function (tpl) {
                return tpl.app === app;
            });
            var group;
            var heading;
            if (!templates.length) {
                return;
            }
            group = el('section', 'gallery-group');
            heading = el('h3', 'group-title', format(t('groupTemplates'), [t('app.' + app)]));
            group.setAttribute('data-app', app);
            group.setAttribute('aria-labelledby', idOf(heading));
            group.appendChild(heading);
            group.appendChild(includedCards(templates, 'gallery-msg'));
            panel.appendChild(group);
        });
        message = el('p', 'message');
        message.id = 'gallery-msg';
        message.setAttribute('role', 'status');
        panel.appendChild(message);
    }

    // --- Search -------------------------------------------------------------

    // The search box looks through the templates of all three applications
    // and the recent documents. Results come in groups: an application's
    // templates, then its documents, the page's own application first, then
    // the template collections.
    var SEARCH_DOC_COUNT = 50;
    var KINDS = ['templates', 'documents'];
    var searchState = {
        query: '',
        app: 'vrd',
        documents: null,
        templates: null,
        changed: null,
        drawn: null
    };

    function searchWords(text) {
        return String(text).toLowerCase().split(/\s+/).filter(function (word) {
            return word !== '';
        });
    }

    // Every word is part of one of the texts.
    function matchesWords(texts, words) {
        var text = texts.join('\n').toLowerCase();
        return words.every(function (word) {
            return text.indexOf(word) >= 0;
        });
    }

    function isSearching() {
        return searchWords(searchState.query).length > 0;
    }

    // A result: { app, kind, key, list, build }: the application ('' for a
    // collection), the kind of its group, a key unique among the results,
    // the kind of list it is shown in ('cards', 'included', 'docs', 'recent',
    // 'tiles') and the function that makes its element.
    function documentResults(words) {
        if (searchState.documents === null) {
            searchState.documents = parseEntries(call('GetRecentDocuments', SEARCH_DOC_COUNT));
        }
        return searchState.documents.filter(function (doc) {
            return matchesWords([doc.name || fileName(doc.path), fileName(doc.path), folderName(doc.path)], words);
        }).map(function (doc) {
            return {
                app: doc.app,
                kind: 'documents',
                key: 'doc:' + doc.path,
                list: 'docs',
                build: function () {
                    return docCard(doc);
                }
            };
        });
    }

    // The templates the local page has: its blank documents and the
    // downloaded templates that are on disk.
    function localTemplateResults(words) {
        var current = document.body.getAttribute('data-app') || 'vrd';
        var results = [];
        APPS.forEach(function (app) {
            if (matchesWords([t('new.' + app), t('app.' + app)], words)) {
                results.push({
                    app: app,
                    kind: 'templates',
                    key: 'new:' + app,
                    list: 'tiles',
                    build: function () {
                        return newTile(app, current);
                    }
                });
            }
        });
        includedTemplates().forEach(function (tpl) {
            if (matchesWords([titleIn(tpl.titles)], words)) {
                results.push({
                    app: tpl.app,
                    kind: 'templates',
                    key: 'inc:' + tpl.id,
                    list: 'included',
                    build: function () {
                        return includedCard(tpl, 'gallery-msg');
                    }
                });
            }
        });
        // Those on disk: the others cannot be opened.
        recentEntries(parseList(call('GetDownList', 100))).forEach(function (entry) {
            var family = familyOf(formatOf(entry.path));
            if (!entry.deleted && !entry.running && matchesWords([titleFor(entry.wdid, entry.path), fileName(entry.path),
                    categoryTitle(entry.category || folderName(entry.path))], words)) {
                results.push({
                    app: family === 'set' ? '' : family,
                    kind: family === 'set' ? 'collections' : 'templates',
                    key: 'dl:' + recentKey(entry),
                    list: 'recent',
                    build: function () {
                        return recentItem(entry);
                    }
                });
            }
        });
        return results;
    }

    // The lists results are shown in; role: their items are list items.
    var LISTS = {
        cards: { tag: 'div', className: 'cards', item: '.tcard', role: 'list' },
        included: { tag: 'div', className: 'cards', item: '.icard', role: 'list' },
        docs: { tag: 'div', className: 'docs', item: '.doc-card', role: 'list' },
        recent: { tag: 'ul', className: 'recent', item: '.recent-item', role: '' },
        tiles: { tag: 'div', className: 'new-tiles', item: '.new-tile', role: '' }
    };

    function groupTitle(app, kind, count) {
        var name = kind === 'collections' ? t('collections')
            : format(t(kind === 'templates' ? 'groupTemplates' : 'groupDocuments'), [t('app.' + app)]);
        return format(t('groupCount'), [name, count]);
    }

    function searchGroup(key, title, results) {
        var group = el('section', 'result-group');
        var heading = el('h3', 'group-title', title);
        var lists = {};
        group.setAttribute('data-group', key);
        group.setAttribute('aria-labelledby', idOf(heading));
        group.appendChild(heading);
        results.forEach(function (result) {
            var kind = LISTS[result.list];
            var node;
            if (!has(lists, result.list)) {
                lists[result.list] = el(kind.tag, kind.className + ' result-list');
                if (kind.role) {
                    lists[result.list].setAttribute('role', kind.role);
                }
                group.appendChild(lists[result.list]);
            }
            node = result.build();
            node.setAttribute('data-key', result.key);
            lists[result.list].appendChild(node);
        });
        Object.keys(lists).forEach(function (list) {
            roving(lists[list], LISTS[list].item);
        });
        return group;
    }

    function renderNoMatches(query) {
        var box = byId('no-matches');
        if (!box) {
            return;
        }
        clear(box);
        if (query) {
            box.appendChild(el('span', '', format(t('noMatches'), [query])));
            box.appendChild(button('btn-link clear-search', t('clearSearch'), function () {
                runSearch('');
                byId('search').focus();
            }));
        }
    }

    // Read out by a screen reader as the results change.
    function searchStatus(text) {
        var node = byId('search-status');
        if (node) {
            node.textContent = text;
        }
    }

    function renderResults() {
        var box = byId('search-results');
        var words = searchWords(searchState.query);
        var query = searchState.query.replace(/^\s+|\s+$/g, '');
        var place = focusPlace(box, '[data-key]');
        var results;
        var order;
        var count = 0;
        if (!box) {
            return;
        }
        clear(box);
        box.hidden = words.length === 0;
        if (words.length === 0) {
            renderNoMatches('');
            searchStatus('');
            return;
        }
        results = (searchState.templates ? searchState.templates(words) : []).concat(documentResults(words));
        order = [searchState.app].concat(APPS.filter(function (app) {
            return app !== searchState.app;
        }));
        order.forEach(function (app) {
            KINDS.forEach(function (kind) {
                var inGroup = results.filter(function (r) {
                    return r.app === app && r.kind === kind;
                });
                if (inGroup.length) {
                    box.appendChild(searchGroup(app + '-' + kind, groupTitle(app, kind, inGroup.length), inGroup));
                    count += inGroup.length;
                }
            });
        });
        results = results.filter(function (r) {
            return r.kind === 'collections';
        });
        if (results.length) {
            box.appendChild(searchGroup('collections', groupTitle('', 'collections', results.length), results));
            count += results.length;
        }
        renderNoMatches(count ? '' : query);
        searchStatus(format(t('searchSummary'), [count, query]));
        if (searchState.drawn) {
            searchState.drawn();
        }
        restoreFocus(box, '[data-key]', place);
    }

    function runSearch(text) {
        var input = /** @type {HTMLInputElement} */ (byId('search'));
        var starting = !isSearching() && searchWords(text).length > 0;
        if (input && input.value !== text) {
            input.value = text;
        }
        if (starting) {
            searchState.documents = null;
        }
        searchState.query = text;
        if (searchState.changed) {
            searchState.changed(isSearching(), starting);
        }
        renderResults();
    }

    // After a change of what the search looks through.
    function refreshSearch() {
        searchState.documents = null;
        if (isSearching()) {
            renderResults();
        }
    }

    // options: { app, templates(words) → results, changed(searching, starting),
    // drawn() after the results were drawn }.
    function setUpSearch(options) {
        var input = /** @type {HTMLInputElement} */ (byId('search'));
        if (!input) {
            return;
        }
        searchState.app = options.app;
        searchState.templates = options.templates || null;
        searchState.changed = options.changed || null;
        searchState.drawn = options.drawn || null;
        input.placeholder = t('searchPlaceholder');
        input.setAttribute('aria-label', t('searchPlaceholder'));
        input.title = t('searchHint');
        input.setAttribute('aria-controls', 'search-results');
        input.addEventListener('input', function () {
            runSearch(input.value);
        }, false);
        input.addEventListener('keydown', function (e) {
            if (e.keyCode === 27 && input.value) {
                e.preventDefault();
                runSearch('');
            }
        }, false);
    }

    // The link first in the page takes the keyboard to the search box, past
    // the top bar and the lists above the templates.
    function setUpSkipLink() {
        var link = document.querySelector('.skip-link');
        if (link) {
            link.addEventListener('click', function (e) {
                var target = byId('search');
                e.preventDefault();
                if (target) {
                    target.focus();
                }
            }, false);
        }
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
        setUpSkipLink();
        setUpSearch({ app: app, templates: localTemplateResults });
        buildNewPanel(byId('new-panel'), app);
        buildDocumentsPanel(byId('documents-panel'));
        renderDocuments();
        buildMyTemplatesPanel(byId('my-templates-panel'));
        renderMyTemplates();
        buildGalleryPanel(byId('gallery-panel'), app);
        buildRecentPanel(byId('recent-panel'), { showRunning: true });
        renderRecent();
        buildSettingsPanel(byId('settings-panel'));
        refreshSettings();
        renderFooter([]);
        followRecentDocuments();
        window.addEventListener('focus', function () {
            renderDocuments();
            renderMyTemplates();
            renderRecent();
            refreshSearch();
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
        roving: roving,
        syncRoving: syncRoving,
        focusPlace: focusPlace,
        restoreFocus: restoreFocus,
        controlName: controlName,
        describedBy: describedBy,
        idOf: idOf,
        setUpSkipLink: setUpSkipLink,
        setUpSearch: setUpSearch,
        runSearch: runSearch,
        refreshSearch: refreshSearch,
        isSearching: isSearching,
        searchWords: searchWords,
        matchesWords: matchesWords,
        followRecentDocuments: followRecentDocuments,
        dateGroup: dateGroup,
        recentView: recentView,
        buildMyTemplatesPanel: buildMyTemplatesPanel,
        renderMyTemplates: renderMyTemplates,
        askFirst: askFirst,
        includedTemplates: includedTemplates,
        includedCard: includedCard,
        includedCards: includedCards,
        titleIn: titleIn,
        categoryTitle: categoryTitle,
        rememberCategories: rememberCategories,
        // Hooks of a page that knows the store: a template's title, and a
        // category's names ({ en, zh, ja }) by its folder.
        templateTitle: null,
        categoryNames: null
    };
    window.HP = HP;

    if (/(^|\s)offline(\s|$)/.test(document.body.className)) {
        initLocalPage();
    }
}(window, document));
