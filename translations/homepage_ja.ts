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
    <name>KCollectionNotice</name>
    <message>
        <source>The template collection &quot;%1&quot; has been downloaded.</source>
        <translation>テンプレート集「%1」をダウンロードしました。</translation>
    </message>
    <message>
        <source>It is a zip file in %1</source>
        <translation>%1 にある zip ファイルです</translation>
    </message>
    <message>
        <source>Template collection downloaded</source>
        <translation>テンプレート集のダウンロード完了</translation>
    </message>
    <message>
        <source>Show in &amp;Folder</source>
        <translation>フォルダーに表示(&amp;F)</translation>
    </message>
    <message>
        <source>Collections that arrived after it: %1.</source>
        <translation>その後に届いたテンプレート集: %1 件。</translation>
    </message>
</context>
<context>
    <name>KFailureNotice</name>
    <message>
        <source>The template store could not be reached or stopped answering. Check the network connection and try again.</source>
        <translation>テンプレート ストアに接続できないか、応答が止まりました。ネットワーク接続を確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>There is not enough free space in the folder &quot;%1&quot;. Free some space there or choose another template folder.</source>
        <translation>フォルダー「%1」の空き容量が足りません。空き容量を増やすか、別のテンプレート フォルダーを選んでください。</translation>
    </message>
    <message>
        <source>The file could not be written in the folder &quot;%1&quot;. Check that you may write there, or choose another template folder.</source>
        <translation>フォルダー「%1」にファイルを書き込めませんでした。書き込みできることを確認するか、別のテンプレート フォルダーを選んでください。</translation>
    </message>
    <message>
        <source>The file arrived damaged. Try again later.</source>
        <translation>ファイルが壊れた状態で届きました。しばらくしてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The file is larger than any template can be, so it was not saved.</source>
        <translation>ファイルがテンプレートとしてはあり得ない大きさのため、保存しませんでした。</translation>
    </message>
    <message>
        <source>The link was refused as unsafe.</source>
        <translation>安全でないリンクのため、拒否しました。</translation>
    </message>
    <message>
        <source>Templates are not saved in the folder &quot;%1&quot;, which belongs to the suite itself. Choose another template folder.</source>
        <translation>フォルダー「%1」はスイート自体のフォルダーのため、テンプレートは保存されません。別のテンプレート フォルダーを選んでください。</translation>
    </message>
    <message>
        <source>Too many downloads are running at once. Wait for some of them to finish and try again.</source>
        <translation>同時に実行中のダウンロードが多すぎます。いくつか完了するのを待ってから、もう一度お試しください。</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more.</source>
        <translation>
            <numerusform>…ほか %n 件。</numerusform>
        </translation>
    </message>
    <message>
        <source>The template store did not deliver this template. Try again later.</source>
        <translation>テンプレート ストアからこのテンプレートを受け取れませんでした。しばらくしてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Failed in downloading &quot;%1&quot; (%2).</source>
        <translation>「%1」（%2）のダウンロードに失敗しました。</translation>
    </message>
    <message>
        <source>Template download failed</source>
        <translation>テンプレートのダウンロード失敗</translation>
    </message>
</context>
<context>
    <name>KHomePageJSApi</name>
    <message>
        <source>Choose the Template Folder</source>
        <translation>テンプレート フォルダーの選択</translation>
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
        <source>&amp;Homepage Tab</source>
        <translation>ホーム タブ(&amp;H)</translation>
    </message>
</context>
<context>
    <name>KxTavNewHomepageCommand</name>
    <message>
        <source>&amp;Go to Homepage</source>
        <translation>ホームへ移動(&amp;G)</translation>
    </message>
</context>
</TS>
