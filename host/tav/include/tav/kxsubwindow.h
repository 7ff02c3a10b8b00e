#pragma once

#include "tav/tavglobal.h"

#include <QWidget>

class QImage;
class QIODevice;
class QPrintPreviewWidget;
class QStackedWidget;
class QTextBrowser;

// A document tab: shows the file read-only, decided by its content (HTML as
// rich text, other readable text as plain text, anything else its name and
// size). A blank document, and a new document made from a template, can be
// typed into and saved.
class TAV_EXPORT KxSubWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Source {
        File,     // the file itself, read-only
        Template, // a new untitled document with the file's content; the file stays as it is
    };

    // An empty path is a new blank document.
    explicit KxSubWindow(const QString& path, QWidget* parent = nullptr);
    KxSubWindow(const QString& path, Source source, QWidget* parent = nullptr);
    ~KxSubWindow() override;

    // Files of the template types (vrt, dot, sqt, xlt, pzt, pot), by name.
    static bool isTemplateFile(const QString& path);

    // The document's file; empty for a new document until it is saved.
    QString filePath() const;
    // The template a new document was made from; empty otherwise.
    QString templatePath() const;
    QString title() const;
    // The tab's caption: the title, marked while there are unsaved changes.
    QString caption() const;
    // "html", "text", "binary" or "blank": how the content is shown.
    QString contentKind() const;
    QString displayedText() const;

    // Blank documents and those made from a template: the shell may save them.
    bool canSave() const;
    bool isModified() const;
    void setModified(bool modified);
    // A file name for the first save: the title, with the document type of
    // the template's family or of the application.
    QString suggestedFileName() const;
    // Writes the content to path in one piece (HTML as HTML, other text as
    // UTF-8 text, a template the shell cannot show as the template's bytes)
    // and becomes that file's document. A link at path stays a link to the
    // new file; a file made read-only is not replaced. False, with error set
    // to the reason, when it cannot be written: the file at path and the
    // document then stay as they were.
    bool saveAs(const QString& path, QString* error = nullptr);
    // Writes what saveAs would write (a document shown read-only: its file's
    // bytes) to out; the document stays as it is. False, with error set,
    // when out does not take it all or the file cannot be read.
    bool writeContent(QIODevice* out, QString* error = nullptr) const;

    // The first page, height pixels high; null when the content cannot be shown.
    // Only what reaches the first page is laid out.
    QImage firstPageImage(int height) const;

    void setPrintPreview(bool preview);
    bool isInPrintPreview() const;

signals:
    void captionChanged(const QString& caption);

private:
    void load(const QString& source);

    QString m_path;
    QString m_templatePath;
    QString m_title;
    QString m_kind;
    // The HTML as last read or saved, for the first page.
    QString m_html;
    // A shown file whose bytes are what a save writes (a binary template).
    QString m_copyFrom;
    QStackedWidget* m_stack;
    QTextBrowser* m_view;
    QPrintPreviewWidget* m_preview = nullptr;
    bool m_inPreview = false;
};
