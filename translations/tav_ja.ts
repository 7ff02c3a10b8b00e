<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>KDocTabbarEx</name>
    <message>
        <source>Tab Strip</source>
        <translation>タブ バー</translation>
    </message>
</context>
<context>
    <name>KxCommandLine</name>
    <message>
        <source>Run as this application: vrd, sq or prz.</source>
        <translation>このアプリケーションとして実行します: vrd、sq、prz のいずれか。</translation>
    </message>
    <message>
        <source>Interface language as an LCID, such as 1033, 2052 or 1041.</source>
        <translation>インターフェイスの言語を LCID で指定します (1033、2052、1041 など)。</translation>
    </message>
    <message>
        <source>Start-up mode; 0, the default, is a normal start.</source>
        <translation>起動モード。既定値の 0 は通常の起動です。</translation>
    </message>
    <message>
        <source>Documents to open.</source>
        <translation>開く文書。</translation>
    </message>
    <message>
        <source>Started by the session bus: the request says what to open.</source>
        <translation>セッションバスから起動: 開くものは要求が示します。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an application name: give vrd, sq or prz.</source>
        <translation>「%1」はアプリケーション名ではありません: vrd、sq、prz のいずれかを指定してください。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language identifier: give an LCID such as 1033, 2052 or 1041.</source>
        <translation>「%1」は言語の識別子ではありません: 1033、2052、1041 などの LCID を指定してください。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a start-up mode: give 0 or another whole number above it.</source>
        <translation>「%1」は起動モードではありません: 0 以上の整数を指定してください。</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot; for more information.</source>
        <translation>詳しくは「%1 --help」を実行してください。</translation>
    </message>
</context>
<context>
    <name>KxFileDrop</name>
    <message>
        <source>%1: not a file on this computer</source>
        <translation>%1: このコンピューター上のファイルではありません</translation>
    </message>
    <message>
        <source>%1: a folder, not a document</source>
        <translation>%1: ドキュメントではなくフォルダーです</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1: ファイルがありません</translation>
    </message>
    <message>
        <source>%1: not a document file</source>
        <translation>%1: ドキュメントのファイルではありません</translation>
    </message>
    <message>
        <source>%1: you may not read it</source>
        <translation>%1: 読み取る権限がありません</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほかに %1 件</translation>
    </message>
    <message>
        <source>Not everything you dropped was opened.</source>
        <translation>ドロップしたものの一部は開けませんでした。</translation>
    </message>
</context>
<context>
    <name>KxFileLock</name>
    <message>
        <source>The lock file %1 cannot be opened: %2</source>
        <translation>ロック ファイル %1 を開けません: %2</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be locked: %2</source>
        <translation>ロック ファイル %1 をロックできません: %2</translation>
    </message>
    <message>
        <source>The lock file %1 is held by another program.</source>
        <translation>ロック ファイル %1 は別のプログラムが使用中です。</translation>
    </message>
</context>
<context>
    <name>KxMainWindow</name>
    <message>
        <source>Word Processor</source>
        <translation>ワープロ</translation>
    </message>
    <message>
        <source>Spreadsheet</source>
        <translation>表計算</translation>
    </message>
    <message>
        <source>Presentation</source>
        <translation>プレゼンテーション</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新規作成(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>開く(&amp;O)...</translation>
    </message>
    <message>
        <source>Print Pre&amp;view</source>
        <translation>印刷プレビュー(&amp;V)</translation>
    </message>
    <message>
        <source>Close Pre&amp;view</source>
        <translation>プレビューを閉じる(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Task Pane</source>
        <translation>作業ウィンドウ(&amp;T)</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Task Pane</source>
        <translation>作業ウィンドウ</translation>
    </message>
    <message>
        <source>New Document</source>
        <translation>新規文書</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>開く...</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>ファイルを読み込めません。</translation>
    </message>
    <message>
        <source>No more tabs can be opened in this window.</source>
        <translation>このウィンドウではこれ以上タブを開けません。</translation>
    </message>
    <message>
        <source>Cannot open %1.</source>
        <translation>%1 を開けません。</translation>
    </message>
    <message>
        <source>There is no document to save.</source>
        <translation>保存する文書がありません。</translation>
    </message>
    <message>
        <source>%1 is open in another tab. Close that tab first, or choose another name.</source>
        <translation>%1 は別のタブで開かれています。先にそのタブを閉じるか、別の名前を選んでください。</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>名前を付けて保存(&amp;A)…</translation>
    </message>
    <message>
        <source>Next Tab</source>
        <translation>次のタブ</translation>
    </message>
    <message>
        <source>Previous Tab</source>
        <translation>前のタブ</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>Documents (*.%1)</source>
        <translation>文書 (*.%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Cannot save %1.</source>
        <translation>%1 を保存できません。</translation>
    </message>
    <message>
        <source>Save the changes to %1 before closing?</source>
        <translation>閉じる前に %1 の変更を保存しますか?</translation>
    </message>
    <message>
        <source>Your changes are lost if you don&apos;t save them.</source>
        <translation>保存しないと変更は失われます。</translation>
    </message>
    <message>
        <source>Save as &amp;Template…</source>
        <translation>テンプレートとして保存(&amp;T)…</translation>
    </message>
    <message>
        <source>%1 files (%2)</source>
        <translation>%1のファイル (%2)</translation>
    </message>
    <message>
        <source>Documents and templates of the suite (%1)</source>
        <translation>オフィス スイートのドキュメントとテンプレート (%1)</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>メニュー バー</translation>
    </message>
</context>
<context>
    <name>KxOpenFailureNotice</name>
    <message>
        <source>It is a link to a file that does not exist.</source>
        <translation>存在しないファイルへのリンクです。</translation>
    </message>
    <message>
        <source>There is no such file.</source>
        <translation>そのファイルはありません。</translation>
    </message>
    <message>
        <source>It is a folder, not a file.</source>
        <translation>ファイルではなくフォルダーです。</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>通常のファイルではありません。</translation>
    </message>
    <message>
        <source>You are not allowed to read it.</source>
        <translation>読み取る権限がありません。</translation>
    </message>
    <message>
        <source>It cannot be read: %1</source>
        <translation>読み取れません: %1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be opened. %2</source>
        <translation>「%1」を開けません。%2</translation>
    </message>
    <message>
        <source>Files Not Opened</source>
        <translation>開けなかったファイル</translation>
    </message>
</context>
<context>
    <name>KxPrivateFolder</name>
    <message>
        <source>it is a link or not a folder</source>
        <translation>リンクであるか、フォルダーではありません</translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation>ほかのユーザーのものです</translation>
    </message>
    <message>
        <source>other users may write in it</source>
        <translation>ほかのユーザーが書き込めます</translation>
    </message>
    <message>
        <source>it cannot be made</source>
        <translation>作成できません</translation>
    </message>
</context>
<context>
    <name>KxRecentDocuments</name>
    <message>
        <source>The folder of %1 cannot be made.</source>
        <translation>%1 のフォルダーを作成できません。</translation>
    </message>
    <message>
        <source>The list of recent files %1 cannot be read: %2</source>
        <translation>最近使ったファイルの一覧 %1 を読み込めません: %2</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not in a form this program reads (%2); it is left as it is.</source>
        <translation>最近使ったファイルの一覧 %1 はこのプログラムが読める形式ではありません (%2)。一覧はそのまま残します。</translation>
    </message>
    <message>
        <source>The list of recent files cannot be written: %1</source>
        <translation>最近使ったファイルの一覧を書き込めません: %1</translation>
    </message>
    <message>
        <source>The list of recent files %1 cannot be written: %2</source>
        <translation>最近使ったファイルの一覧 %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>The list of recent files %1 kept changing while it was written; try again.</source>
        <translation>最近使ったファイルの一覧 %1 が書き込みの間も変わり続けました。もう一度お試しください。</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not in a form this program reads (%2).</source>
        <translation>最近使ったファイルの一覧 %1 はこのプログラムが読める形式ではありません (%2)。</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 はファイルではありません。</translation>
    </message>
    <message>
        <source>%1 has no address the desktop understands.</source>
        <translation>%1 にはデスクトップが扱えるアドレスがありません。</translation>
    </message>
    <message>
        <source>The list of recent files %1 is larger than %2 MiB; it is not read.</source>
        <translation>最近使ったファイルの一覧 %1 は %2 MiB を超えているため、読み込みません。</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not a file.</source>
        <translation>最近使ったファイルの一覧 %1 はファイルではありません。</translation>
    </message>
</context>
<context>
    <name>KxSaveFile</name>
    <message>
        <source>not enough free space</source>
        <translation>空き領域が足りません</translation>
    </message>
    <message>
        <source>over the disk quota</source>
        <translation>ディスク クォータを超えています</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>ディスクは読み取り専用です</translation>
    </message>
    <message>
        <source>not allowed to write there</source>
        <translation>そこへの書き込みは許可されていません</translation>
    </message>
    <message>
        <source>too large for the file system</source>
        <translation>ファイル システムには大きすぎます</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>ファイルは読み取り専用です</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>ファイルではありません</translation>
    </message>
    <message>
        <source>a file of that name exists</source>
        <translation>同じ名前のファイルがあります</translation>
    </message>
    <message>
        <source>the file could not be written</source>
        <translation>ファイルを書き込めませんでした</translation>
    </message>
</context>
<context>
    <name>KxStartPane</name>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>No document is open. Open the homepage, a new document or a file.</source>
        <translation>開いている文書はありません。ホーム、新規文書、ファイルのいずれかを開いてください。</translation>
    </message>
    <message>
        <source>No document is open.</source>
        <translation>開いている文書はありません。</translation>
    </message>
    <message>
        <source>&amp;New Document</source>
        <translation>新規文書(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>開く(&amp;O)…</translation>
    </message>
</context>
<context>
    <name>KxSubWindow</name>
    <message>
        <source>Document %1</source>
        <translation>文書 %1</translation>
    </message>
    <message>
        <source>%1
%2 (%3 bytes)</source>
        <translation>%1
%2 (%3 バイト)</translation>
    </message>
    <message>
        <source>This document is shown read-only and cannot be saved.</source>
        <translation>この文書は読み取り専用で表示されているため、保存できません。</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 を読み込めません: %2</translation>
    </message>
    <message>
        <source>The file cannot be written: %1.</source>
        <translation>ファイルを書き込めません: %1。</translation>
    </message>
</context>
<context>
    <name>KxSuiteLauncher</name>
    <message>
        <source>%1 cannot be started.</source>
        <translation>%1 を起動できません。</translation>
    </message>
</context>
<context>
    <name>KxTemplateSaver</name>
    <message>
        <source>The template cannot be saved.</source>
        <translation>テンプレートを保存できません。</translation>
    </message>
    <message>
        <source>Save as Template</source>
        <translation>テンプレートとして保存</translation>
    </message>
    <message>
        <source>Name of the template in %1:</source>
        <translation>テンプレートの名前（保存先: %1）:</translation>
    </message>
    <message>
        <source>The file cannot be written: %1.</source>
        <translation>ファイルに書き込めません: %1。</translation>
    </message>
    <message>
        <source>Cannot save the template %1.</source>
        <translation>テンプレート %1 を保存できません。</translation>
    </message>
    <message>
        <source>A template named %1 exists already. Replace it?</source>
        <translation>%1 という名前のテンプレートがすでにあります。置き換えますか？</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>置き換える(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Choose Another Name</source>
        <translation>別の名前にする(&amp;C)</translation>
    </message>
</context>
<context>
    <name>KxThumbnail</name>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 はファイルではありません。</translation>
    </message>
    <message>
        <source>There is no picture of %1.</source>
        <translation>%1 の画像がありません。</translation>
    </message>
    <message>
        <source>Files in the thumbnail folder get no thumbnails.</source>
        <translation>サムネイルのフォルダー内のファイルにはサムネイルを作りません。</translation>
    </message>
    <message>
        <source>The thumbnail %1 cannot be written: %2</source>
        <translation>サムネイル %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>%1 has no address the desktop understands.</source>
        <translation>%1 にはデスクトップが扱えるアドレスがありません。</translation>
    </message>
    <message>
        <source>The thumbnail folder %1 is not used: %2</source>
        <translation>サムネイルのフォルダー %1 は使いません: %2</translation>
    </message>
</context>
<context>
    <name>KxUserTemplates</name>
    <message>
        <source>Your desktop names no Templates folder. Set one as XDG_TEMPLATES_DIR in %1 (for instance &quot;$HOME/Templates&quot;) and try again.</source>
        <translation>デスクトップに「テンプレート」フォルダーが設定されていません。%1 の XDG_TEMPLATES_DIR で設定して（例: &quot;$HOME/Templates&quot;）、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The Templates folder %1 cannot be made.</source>
        <translation>テンプレート フォルダー %1 を作成できません。</translation>
    </message>
    <message>
        <source>%1 is not one of your templates.</source>
        <translation>%1 はあなたのテンプレートではありません。</translation>
    </message>
    <message>
        <source>%1 cannot be moved to the trash: %2</source>
        <translation>%1 をごみ箱に移動できません: %2</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>理由は不明です</translation>
    </message>
    <message>
        <source>Give the template a name.</source>
        <translation>テンプレートに名前を付けてください。</translation>
    </message>
    <message>
        <source>A template&apos;s name cannot contain &quot;/&quot; or begin with a dot.</source>
        <translation>テンプレートの名前には「/」を含めることも、ドットで始めることもできません。</translation>
    </message>
    <message>
        <source>A template&apos;s name cannot contain control characters.</source>
        <translation>テンプレートの名前に制御文字は使えません。</translation>
    </message>
    <message>
        <source>The template&apos;s name is too long.</source>
        <translation>テンプレートの名前が長すぎます。</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドライン オプションのヘルプを表示する。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt 固有のオプションを含むヘルプを表示する。</translation>
    </message>
</context>
</TS>
