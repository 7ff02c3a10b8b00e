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
        <source>Started by the session bus: the request says what to open.</source>
        <translation>由会话总线启动：打开的内容由请求指定。</translation>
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
    <name>KxFileDrop</name>
    <message>
        <source>%1: not a file on this computer</source>
        <translation>%1：不是此电脑上的文件</translation>
    </message>
    <message>
        <source>%1: a folder, not a document</source>
        <translation>%1：是文件夹，不是文档</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1：文件不存在</translation>
    </message>
    <message>
        <source>%1: not a document file</source>
        <translation>%1：不是文档文件</translation>
    </message>
    <message>
        <source>%1: you may not read it</source>
        <translation>%1：您无权读取此文件</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另外还有 %1 项</translation>
    </message>
    <message>
        <source>Not everything you dropped was opened.</source>
        <translation>拖放的内容未能全部打开。</translation>
    </message>
</context>
<context>
    <name>KxFileLock</name>
    <message>
        <source>The lock file %1 cannot be opened: %2</source>
        <translation>无法打开锁文件 %1：%2</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be locked: %2</source>
        <translation>无法锁定锁文件 %1：%2</translation>
    </message>
    <message>
        <source>The lock file %1 is held by another program.</source>
        <translation>锁文件 %1 正被另一个程序占用。</translation>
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
        <source>Save as &amp;Template…</source>
        <translation>另存为模板(&amp;T)…</translation>
    </message>
    <message>
        <source>%1 files (%2)</source>
        <translation>%1文件 (%2)</translation>
    </message>
    <message>
        <source>Documents and templates of the suite (%1)</source>
        <translation>办公套件的文档和模板 (%1)</translation>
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
    <name>KxPrivateFolder</name>
    <message>
        <source>it is a link or not a folder</source>
        <translation>它是链接或不是文件夹</translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation>它属于其他用户</translation>
    </message>
    <message>
        <source>other users may write in it</source>
        <translation>其他用户可以写入其中</translation>
    </message>
    <message>
        <source>it cannot be made</source>
        <translation>无法创建</translation>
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
    <message>
        <source>The list of recent files %1 is larger than %2 MiB; it is not read.</source>
        <translation>最近使用的文件列表 %1 大于 %2 MiB，不予读取。</translation>
    </message>
    <message>
        <source>The list of recent files %1 is not a file.</source>
        <translation>最近使用的文件列表 %1 不是文件。</translation>
    </message>
</context>
<context>
    <name>KxSaveFile</name>
    <message>
        <source>not enough free space</source>
        <translation>可用空间不足</translation>
    </message>
    <message>
        <source>over the disk quota</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>磁盘为只读</translation>
    </message>
    <message>
        <source>not allowed to write there</source>
        <translation>不允许在此处写入</translation>
    </message>
    <message>
        <source>too large for the file system</source>
        <translation>对文件系统而言太大</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>文件为只读</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>不是文件</translation>
    </message>
    <message>
        <source>a file of that name exists</source>
        <translation>已存在同名文件</translation>
    </message>
    <message>
        <source>the file could not be written</source>
        <translation>无法写入文件</translation>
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
        <source>%1 cannot be read: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>The file cannot be written: %1.</source>
        <translation>无法写入文件：%1。</translation>
    </message>
</context>
<context>
    <name>KxSuiteLauncher</name>
    <message>
        <source>%1 cannot be started.</source>
        <translation>无法启动 %1。</translation>
    </message>
</context>
<context>
    <name>KxTemplateSaver</name>
    <message>
        <source>The template cannot be saved.</source>
        <translation>无法保存模板。</translation>
    </message>
    <message>
        <source>Save as Template</source>
        <translation>另存为模板</translation>
    </message>
    <message>
        <source>Name of the template in %1:</source>
        <translation>模板名称（保存在 %1）：</translation>
    </message>
    <message>
        <source>The file cannot be written: %1.</source>
        <translation>无法写入文件：%1。</translation>
    </message>
    <message>
        <source>Cannot save the template %1.</source>
        <translation>无法保存模板 %1。</translation>
    </message>
    <message>
        <source>A template named %1 exists already. Replace it?</source>
        <translation>已有名为 %1 的模板。要替换它吗？</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>替换(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Choose Another Name</source>
        <translation>换个名称(&amp;C)</translation>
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
        <source>The thumbnail %1 cannot be written: %2</source>
        <translation>无法写入缩略图 %1：%2</translation>
    </message>
    <message>
        <source>%1 has no address the desktop understands.</source>
        <translation>%1 没有桌面可识别的地址。</translation>
    </message>
    <message>
        <source>The thumbnail folder %1 is not used: %2</source>
        <translation>不使用缩略图文件夹 %1：%2</translation>
    </message>
</context>
<context>
    <name>KxUserTemplates</name>
    <message>
        <source>Your desktop names no Templates folder. Set one as XDG_TEMPLATES_DIR in %1 (for instance &quot;$HOME/Templates&quot;) and try again.</source>
        <translation>您的桌面没有指定“模板”文件夹。请在 %1 中用 XDG_TEMPLATES_DIR 指定一个（例如 &quot;$HOME/Templates&quot;），然后重试。</translation>
    </message>
    <message>
        <source>The Templates folder %1 cannot be made.</source>
        <translation>无法创建模板文件夹 %1。</translation>
    </message>
    <message>
        <source>%1 is not one of your templates.</source>
        <translation>%1 不是您的模板。</translation>
    </message>
    <message>
        <source>%1 cannot be moved to the trash: %2</source>
        <translation>无法将 %1 移到回收站：%2</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>未说明原因</translation>
    </message>
    <message>
        <source>Give the template a name.</source>
        <translation>请为模板命名。</translation>
    </message>
    <message>
        <source>A template&apos;s name cannot contain &quot;/&quot; or begin with a dot.</source>
        <translation>模板名称不能包含“/”，也不能以点开头。</translation>
    </message>
    <message>
        <source>A template&apos;s name cannot contain control characters.</source>
        <translation>模板名称不能包含控制字符。</translation>
    </message>
    <message>
        <source>The template&apos;s name is too long.</source>
        <translation>模板名称太长。</translation>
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
