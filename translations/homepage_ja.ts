<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>模板合集</source>
        <translation>テンプレート集</translation>
    </message>
</context>
<context>
    <name>KHomepage</name>
    <message>
        <source>Failed in downloading &quot;%1&quot;.</source>
        <translation>「%1」のダウンロードに失敗しました。</translation>
    </message>
</context>
<context>
    <name>KHomepageMainWindow</name>
    <message>
        <source>Homepage</source>
        <comment>tooltip</comment>
        <translation>ホーム</translation>
    </message>
    <message>
        <source>Homepage</source>
        <comment>title</comment>
        <translation>ホーム</translation>
    </message>
</context>
<context>
    <name>KTemplateFileOps</name>
    <message>
        <source>&quot;%1&quot; could not be shown in its folder: no file manager answered.</source>
        <translation>「%1」をフォルダーで表示できませんでした。応答したファイル マネージャーがありません。</translation>
    </message>
    <message>
        <source>The file is in %1
Open that folder in a file manager, or set a default file manager for your desktop and try again.</source>
        <translation>ファイルの場所: %1
ファイル マネージャーでそのフォルダーを開くか、デスクトップの既定のファイル マネージャーを設定してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>No program opened the template collection &quot;%1&quot;.</source>
        <translation>テンプレート集「%1」を開いたプログラムはありません。</translation>
    </message>
    <message>
        <source>It is a zip file in %1
Install a program that opens zip files, or unpack it there with an archive tool.</source>
        <translation>これは %1 にある zip ファイルです
zip ファイルを開くプログラムをインストールするか、アーカイブ ツールでその場所に展開してください。</translation>
    </message>
</context>
<context>
    <name>KxTavHomepageCommand</name>
    <message>
        <source>Homepage</source>
        <translation>ホーム</translation>
    </message>
</context>
<context>
    <name>KxTavNewHomepageCommand</name>
    <message>
        <source>Open Homepage</source>
        <translation>ホームを開く</translation>
    </message>
</context>
</TS>
