<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>KSkivDeskWindow</name>
    <message>
        <source>Log in...</source>
        <translation>登录...</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Cloud desktop</source>
        <translation>云桌面</translation>
    </message>
    <message>
        <source>Nobody is logged in.</source>
        <translation>尚未登录。</translation>
    </message>
    <message>
        <source>Logged in.</source>
        <translation>已登录。</translation>
    </message>
    <message>
        <source>Logged in as %1.</source>
        <translation>已作为 %1 登录。</translation>
    </message>
</context>
<context>
    <name>KSkivLoginWindow</name>
    <message>
        <source>Log in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Cloud account</source>
        <translation>云账户</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>The login could not be saved. Please try again.</source>
        <translation>无法保存登录信息，请重试。</translation>
    </message>
</context>
</TS>
