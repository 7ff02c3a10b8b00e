#pragma once

#include "tavglobal.h"

#include <QWidget>

class QStackedWidget;
class QTextBrowser;

// A document tab: shows the file read-only, decided by its content.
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
    QString m_path;
    QString m_kind;
    QTextBrowser* m_view;
    QWidget* m_preview = nullptr;
    bool m_inPreview = false;
};
