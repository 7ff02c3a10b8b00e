/*
 * Gathers files that failed to open into one warning box. add() appends a line and arms a zero
 * timer, which runs present() from the event loop; that makes the box, or reuses the one on
 * screen, and rewrites its text from m_lines. Closing the box empties m_lines, so a later failure
 * starts a new list.
 */
#include "kxopenfailurenotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

KxOpenFailureNotice::KxOpenFailureNotice(QWidget* window)
    : QObject(window)
    , m_window(window)
{
}

KxOpenFailureNotice::~KxOpenFailureNotice()
{
    // The box's parent is the window, not this object; the pointer is null once the window has
    // deleted the box.
    delete m_box.data();
}

QString KxOpenFailureNotice::reason(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link lands here while isSymLink() is still true.
    if (!info.exists())
        return info.isSymLink() ? tr("It is a link to a file that does not exist.") : tr("There is no such file.");
    if (info.isDir())
        return tr("It is a folder, not a file.");
    // Checked before opening, since opening a FIFO would block until a writer appears.
    if (!info.isFile())
        return tr("It is not a regular file.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.error() == QFileDevice::PermissionsError ? tr("You are not allowed to read it.")
                                                             : tr("It cannot be read: %1").arg(file.errorString());
    }
    return QString();
}

void KxOpenFailureNotice::add(const QString& path, const QString& reason)
{
    m_lines << tr("\"%1\" cannot be opened. %2").arg(QDir::toNativeSeparators(path), reason);
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &KxOpenFailureNotice::present);
    }
}

QMessageBox* KxOpenFailureNotice::box() const
{
    return m_box.data();
}

QString KxOpenFailureNotice::text() const
{
    return m_lines.join(QLatin1Char('\n'));
}

void KxOpenFailureNotice::present()
{
    m_scheduled = false;
    if (m_lines.isEmpty())
        return;
    if (!m_box) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Files Not Opened"),
                                    QString(), QMessageBox::Ok, m_window);
        box->setObjectName(QStringLiteral("openFailureNotice"));
        box->setAccessibleName(box->windowTitle());
        // Paths are shown as they are, never read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A dismissed notice is gone; the next failure opens a new one.
        connect(box, &QDialog::finished, this, [this] {
            m_lines.clear();
            // WA_DeleteOnClose deletes the box later; forgotten now, it cannot be handed a failure
            // that arrives in between.
            m_box.clear();
        });
        m_box = box;
    }
    m_box->setText(text());
    m_box->setAccessibleDescription(text());
    m_box->show();
}
