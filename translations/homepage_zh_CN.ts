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
    <name>KCollectionNotice</name>
    <message>
        <source>The template collection &quot;%1&quot; has been downloaded.</source>
        <translation>模板合集“%1”已下载。</translation>
    </message>
    <message>
        <source>It is a zip file in %1</source>
        <translation>它是 %1 中的一个 zip 文件</translation>
    </message>
    <message>
        <source>Template collection downloaded</source>
        <translation>模板合集已下载</translation>
    </message>
    <message>
        <source>Show in &amp;Folder</source>
        <translation>在文件夹中显示(&amp;F)</translation>
    </message>
    <message>
        <source>Collections that arrived after it: %1.</source>
        <translation>此后又下载了 %1 个模板合集。</translation>
    </message>
</context>
<context>
    <name>KFailureNotice</name>
    <message>
        <source>The template store could not be reached or stopped answering. Check the network connection and try again.</source>
        <translation>无法连接到模板商店，或商店已停止响应。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>There is not enough free space in the folder &quot;%1&quot;. Free some space there or choose another template folder.</source>
        <translation>文件夹“%1”中的可用空间不足。请在该处释放一些空间，或选择其他模板文件夹。</translation>
    </message>
    <message>
        <source>The file could not be written in the folder &quot;%1&quot;. Check that you may write there, or choose another template folder.</source>
        <translation>无法在文件夹“%1”中写入文件。请确认您可以在该处写入，或选择其他模板文件夹。</translation>
    </message>
    <message>
        <source>The file arrived damaged. Try again later.</source>
        <translation>文件下载后已损坏。请稍后重试。</translation>
    </message>
    <message>
        <source>The file is larger than any template can be, so it was not saved.</source>
        <translation>该文件超出了任何模板可能的大小，因此未保存。</translation>
    </message>
    <message>
        <source>The link was refused as unsafe.</source>
        <translation>该链接不安全，已被拒绝。</translation>
    </message>
    <message>
        <source>Templates are not saved in the folder &quot;%1&quot;, which belongs to the suite itself. Choose another template folder.</source>
        <translation>模板不会保存在属于套件本身的文件夹“%1”中。请选择其他模板文件夹。</translation>
    </message>
    <message>
        <source>Too many downloads are running at once. Wait for some of them to finish and try again.</source>
        <translation>同时进行的下载过多。请等待其中一些完成后重试。</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more.</source>
        <translation>
            <numerusform>… 以及其他 %n 项。</numerusform>
        </translation>
    </message>
    <message>
        <source>The template store did not deliver this template. Try again later.</source>
        <translation>模板商店未能提供此模板。请稍后重试。</translation>
    </message>
    <message>
        <source>Failed in downloading &quot;%1&quot; (%2).</source>
        <translation>下载“%1”（%2）失败。</translation>
    </message>
    <message>
        <source>Template download failed</source>
        <translation>模板下载失败</translation>
    </message>
</context>
<context>
    <name>KHomePageJSApi</name>
    <message>
        <source>Choose the Template Folder</source>
        <translation>选择模板文件夹</translation>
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
        <source>&amp;Homepage Tab</source>
        <translation>首页标签(&amp;H)</translation>
    </message>
</context>
<context>
    <name>KxTavNewHomepageCommand</name>
    <message>
        <source>&amp;Go to Homepage</source>
        <translation>转到首页(&amp;G)</translation>
    </message>
</context>
</TS>
