<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>KDocTabbarEx</name>
    <message>
        <source>Tab Strip</source>
        <translation>标签栏</translation>
    </message>
</context>
<context>
    <name>KxCommandLine</name>
    <message>
        <source>Run as this application: vrd, sq or prz.</source>
        <translation>以此应用程序运行：vrd、sq 或 prz。</translation>
    </message>
    <message>
        <source>Interface language as an LCID, such as 1033, 2052 or 1041.</source>
        <translation>界面语言的 LCID，例如 1033、2052 或 1041。</translation>
    </message>
    <message>
        <source>Start-up mode; 0, the default, is a normal start.</source>
        <translation>启动模式；默认值 0 为正常启动。</translation>
    </message>
    <message>
        <source>Documents to open.</source>
        <translation>要打开的文档。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an application name: give vrd, sq or prz.</source>
        <translation>“%1”不是应用程序名称：请指定 vrd、sq 或 prz。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language identifier: give an LCID such as 1033, 2052 or 1041.</source>
        <translation>“%1”不是语言标识符：请指定 LCID，例如 1033、2052 或 1041。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a start-up mode: give 0 or another whole number above it.</source>
        <translation>“%1”不是启动模式：请指定 0 或更大的整数。</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot; for more information.</source>
        <translation>运行“%1 --help”了解更多信息。</translation>
    </message>
</context>
<context>
    <name>KxMainWindow</name>
    <message>
        <source>Word Processor</source>
        <translation>文字处理</translation>
    </message>
    <message>
        <source>Spreadsheet</source>
        <translation>电子表格</translation>
    </message>
    <message>
        <source>Presentation</source>
        <translation>演示文稿</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>打开(&amp;O)...</translation>
    </message>
    <message>
        <source>Print Pre&amp;view</source>
        <translation>打印预览(&amp;V)</translation>
    </message>
    <message>
        <source>Close Pre&amp;view</source>
        <translation>关闭预览(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Task Pane</source>
        <translation>任务窗格(&amp;T)</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>常用</translation>
    </message>
    <message>
        <source>Task Pane</source>
        <translation>任务窗格</translation>
    </message>
    <message>
        <source>New Document</source>
        <translation>新建文档</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>打开...</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>无法读取该文件。</translation>
    </message>
    <message>
        <source>No more tabs can be opened in this window.</source>
        <translation>此窗口中不能再打开更多标签页。</translation>
    </message>
    <message>
        <source>Cannot open %1.</source>
        <translation>无法打开 %1。</translation>
    </message>
    <message>
        <source>There is no document to save.</source>
        <translation>没有要保存的文档。</translation>
    </message>
    <message>
        <source>%1 is open in another tab. Close that tab first, or choose another name.</source>
        <translation>%1 已在另一个标签页中打开。请先关闭该标签页，或选择其他名称。</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>另存为(&amp;A)…</translation>
    </message>
    <message>
        <source>Next Tab</source>
        <translation>下一个标签页</translation>
    </message>
    <message>
        <source>Previous Tab</source>
        <translation>上一个标签页</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Documents (*.%1)</source>
        <translation>文档 (*.%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>Cannot save %1.</source>
        <translation>无法保存 %1。</translation>
    </message>
    <message>
        <source>Save the changes to %1 before closing?</source>
        <translation>关闭前是否保存对 %1 的更改？</translation>
    </message>
    <message>
        <source>Your changes are lost if you don&apos;t save them.</source>
        <translation>如果不保存，您的更改将会丢失。</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>菜单栏</translation>
    </message>
</context>
<context>
    <name>KxOpenFailureNotice</name>
    <message>
        <source>It is a link to a file that does not exist.</source>
        <translation>它是指向不存在的文件的链接。</translation>
    </message>
    <message>
        <source>There is no such file.</source>
        <translation>该文件不存在。</translation>
    </message>
    <message>
        <source>It is a folder, not a file.</source>
        <translation>它是文件夹，不是文件。</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>它不是普通文件。</translation>
    </message>
    <message>
        <source>You are not allowed to read it.</source>
        <translation>您没有读取它的权限。</translation>
    </message>
    <message>
        <source>It cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be opened. %2</source>
        <translation>无法打开“%1”。%2</translation>
    </message>
    <message>
        <source>Files Not Opened</source>
        <translation>未能打开的文件</translation>
    </message>
</context>
<context>
    <name>KxRecentDocuments</name>
    <message>
        <source>The folder of %1 cannot be made.</source>
        <translation>无法创建 %1 所在的文件夹。</translation>
    </message>
    <message>
        <source>The list of recent files %1 cannot be read: %2</source>
        <translation>无法读取最近使用的文件列表 %1：%2</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not in a form this program reads (%2); it is left as it is.</source>
        <translation>最近使用的文件列表 %1 的格式无法识别（%2）；该列表保持不变。</translation>
    </message>
    <message>
        <source>The list of recent files cannot be written: %1</source>
        <translation>无法写入最近使用的文件列表：%1</translation>
    </message>
    <message>
        <source>The list of recent files %1 cannot be written: %2</source>
        <translation>无法写入最近使用的文件列表 %1：%2</translation>
    </message>
    <message>
        <source>The list of recent files %1 kept changing while it was written; try again.</source>
        <translation>最近使用的文件列表 %1 在写入期间不断被更改；请重试。</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not in a form this program reads (%2).</source>
        <translation>最近使用的文件列表 %1 的格式无法识别（%2）。</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 不是文件。</translation>
    </message>
    <message>
        <source>%1 has no address the desktop understands.</source>
        <translation>%1 没有桌面可识别的地址。</translation>
    </message>
</context>
<context>
    <name>KxStartPane</name>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>No document is open. Open the homepage, a new document or a file.</source>
        <translation>没有打开的文档。请打开首页、新建文档或打开文件。</translation>
    </message>
    <message>
        <source>No document is open.</source>
        <translation>没有打开的文档。</translation>
    </message>
    <message>
        <source>&amp;New Document</source>
        <translation>新建文档(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>打开(&amp;O)…</translation>
    </message>
</context>
<context>
    <name>KxSubWindow</name>
    <message>
        <source>Document %1</source>
        <translation>文档 %1</translation>
    </message>
    <message>
        <source>%1
%2 (%3 bytes)</source>
        <translation>%1
%2（%3 字节）</translation>
    </message>
    <message>
        <source>This document is shown read-only and cannot be saved.</source>
        <translation>此文档以只读方式显示，无法保存。</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
</context>
<context>
    <name>KxThumbnail</name>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 不是文件。</translation>
    </message>
    <message>
        <source>There is no picture of %1.</source>
        <translation>没有 %1 的图片。</translation>
    </message>
    <message>
        <source>Files in the thumbnail folder get no thumbnails.</source>
        <translation>缩略图文件夹中的文件不生成缩略图。</translation>
    </message>
    <message>
        <source>The thumbnail folder %1 cannot be made.</source>
        <translation>无法创建缩略图文件夹 %1。</translation>
    </message>
    <message>
        <source>The thumbnail %1 cannot be written: %2</source>
        <translation>无法写入缩略图 %1：%2</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>显示命令行选项的帮助。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>显示包括 Qt 特有选项在内的帮助。</translation>
    </message>
</context>
</TS>
