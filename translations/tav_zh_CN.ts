<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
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
</context>
</TS>
