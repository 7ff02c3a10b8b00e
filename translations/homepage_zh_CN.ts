<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>模板合集</source>
        <translation>模板合集</translation>
    </message>
</context>
<context>
    <name>KHomepage</name>
    <message>
        <source>Failed in downloading &quot;%1&quot;.</source>
        <translation>下载“%1”失败。</translation>
    </message>
</context>
<context>
    <name>KHomepageMainWindow</name>
    <message>
        <source>Homepage</source>
        <comment>tooltip</comment>
        <translation>首页</translation>
    </message>
    <message>
        <source>Homepage</source>
        <comment>title</comment>
        <translation>首页</translation>
    </message>
</context>
<context>
    <name>KTemplateFileOps</name>
    <message>
        <source>&quot;%1&quot; could not be shown in its folder: no file manager answered.</source>
        <translation>无法在文件夹中显示“%1”：没有文件管理器响应。</translation>
    </message>
    <message>
        <source>The file is in %1
Open that folder in a file manager, or set a default file manager for your desktop and try again.</source>
        <translation>该文件位于 %1
请在文件管理器中打开该文件夹，或为桌面设置默认的文件管理器后重试。</translation>
    </message>
    <message>
        <source>No program opened the template collection &quot;%1&quot;.</source>
        <translation>没有程序打开模板合集“%1”。</translation>
    </message>
    <message>
        <source>It is a zip file in %1
Install a program that opens zip files, or unpack it there with an archive tool.</source>
        <translation>它是位于 %1 中的 zip 文件
请安装能打开 zip 文件的程序，或用解压缩工具在该处解压。</translation>
    </message>
</context>
<context>
    <name>KxTavHomepageCommand</name>
    <message>
        <source>Homepage</source>
        <translation>首页</translation>
    </message>
</context>
<context>
    <name>KxTavNewHomepageCommand</name>
    <message>
        <source>Open Homepage</source>
        <translation>打开首页</translation>
    </message>
</context>
</TS>
