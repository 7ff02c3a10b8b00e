#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the place of the system's handler (browser, file manager) for the
// given URL schemes while it lives, and records each address handed to
// QDesktopServices::openUrl, so that nothing leaves the test.
class KUrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit KUrlRecorder(const QStringList& schemes, QObject* parent = nullptr);
    ~KUrlRecorder() override;

    QList<QUrl> urls() const { return m_urls; }
    void clear() { m_urls.clear(); }

public slots:
    // Called by QDesktopServices.
    void open(const QUrl& url);

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};
