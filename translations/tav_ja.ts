<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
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
</context>
</TS>
