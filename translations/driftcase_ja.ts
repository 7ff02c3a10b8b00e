<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>KSkivDeskWindow</name>
    <message>
        <source>Log in...</source>
        <translation>ログイン...</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>Cloud desktop</source>
        <translation>クラウド デスクトップ</translation>
    </message>
    <message>
        <source>Nobody is logged in.</source>
        <translation>ログインしていません。</translation>
    </message>
    <message>
        <source>Logged in.</source>
        <translation>ログインしています。</translation>
    </message>
    <message>
        <source>Logged in as %1.</source>
        <translation>%1 としてログインしています。</translation>
    </message>
</context>
<context>
    <name>KSkivLoginWindow</name>
    <message>
        <source>Log in</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Cloud account</source>
        <translation>クラウド アカウント</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>ユーザー名:</translation>
    </message>
    <message>
        <source>The login could not be saved. Please try again.</source>
        <translation>ログイン情報を保存できませんでした。もう一度お試しください。</translation>
    </message>
</context>
</TS>
