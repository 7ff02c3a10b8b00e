#pragma once

#include "tav/tavglobal.h"

#include <QWidget>

class QPrintPreviewWidget;
class QStackedWidget;
class QTextBrowser;

// A document tab: shows the file read-only, decided by its content (HTML as
// rich text, other readable text as plain text, anything else its name and
// size). A blank document can be typed into.
class TAV_EXPORT KxSubWindow : public QWidget
{
    Q_OBJECT
public:
    // An empty path is a new blank document.
    explicit KxSubWindow(const QString& path, QWidget* parent = nullptr);
    ~KxSubWindow() override;

    QString filePath() const;
    QString title() const;
    // "html", "text", "binary" or "blank": how the content is shown.
    QString contentKind() const;
    QString displayedText() const;

    void setPrintPreview(bool preview);
    bool isInPrintPreview() const;

private:
    void load();

    QString m_path;
    QString m_title;
    QString m_kind;
    QStackedWidget* m_stack;
    QTextBrowser* m_view;
    QPrintPreviewWidget* m_preview = nullptr;
    bool m_inPreview = false;
};
