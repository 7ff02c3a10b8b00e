/*
 * Gathers failed downloads into a single message box. add() stores the first failure in full,
 * counts later ones and schedules present() through a zero timer; present() creates the box or
 * refreshes the one on screen. When that box finishes or is destroyed, forget() clears the record,
 * so the next failure starts afresh. The static line builders serve both the box and text(), which
 * keeps their wording the same.
 */
#include "plugin/kfailurenotice.h"

#include "plugin/knoticebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace {
// Counted in QString units with the ellipsis included: a title of 150 is cut to 119 plus the
// ellipsis, 120 in all.
const int kMaxTitle = 120;
} // namespace

KFailureNotice::KFailureNotice(QObject* parent)
    : QObject(parent)
{
}

// Deleting the box emits destroyed, so forget() still runs from here; it may touch the members
// because they outlive the destructor's body.
KFailureNotice::~KFailureNotice()
{
    // Widgets cannot outlive the application object.
    if (m_box && QCoreApplication::instance())
        delete m_box.data();
}

void KFailureNotice::add(const QString& templFile, const KDownloadFailure& failure)
{
    // Three failures in a row keep the first one's file and reason and leave m_more at 2.
    if (m_hasFailure) {
        ++m_more;
    } else {
        m_file = templFile;
        m_failure = failure;
        m_hasFailure = true;
    }
    // Never inside the caller: it may be the page's own script or click.
    if (!m_scheduled) {
        m_scheduled = true;
        // With this as context, the pending call is dropped if the object dies first. m_scheduled
        // folds a burst of failures into one call.
        QTimer::singleShot(0, this, &KFailureNotice::present);
    }
}

QMessageBox* KFailureNotice::box() const
{
    return m_box.data();
}

QString KFailureNotice::firstLine(const QString& templFile, const QString& title)
{
    const QString file = QFileInfo(templFile).fileName();
    // The page chose the title: one line, of a length a notice can show.
    const QString shown = title.simplified();
    // A title that only repeats the file name would show it twice, so it counts as no title.
    if (shown.isEmpty() || shown == file)
        return QCoreApplication::translate("KHomepage", "Failed in downloading \"%1\".").arg(file);
    // Both values go into one arg() call: a title that itself contains "%2" is shown as it is,
    // where chained calls would put the file name into it.
    return tr("Failed in downloading \"%1\" (%2).")
        .arg(shown.size() > kMaxTitle ? shown.left(kMaxTitle - 1) + QChar(0x2026) : shown, file);
}

QString KFailureNotice::reasonLine(const KDownloadFailure& failure)
{
    switch (failure.reason) {
    case KDownloadFailure::None:
        break;
    case KDownloadFailure::Unreachable:
        return tr("The template store could not be reached or stopped answering. "
                  "Check the network connection and try again.");
    case KDownloadFailure::NotDelivered:
        return tr("The template store did not deliver this template. Try again later.");
    case KDownloadFailure::NoSpace:
        return tr("There is not enough free space in the folder \"%1\". "
                  "Free some space there or choose another template folder.")
            .arg(failure.folder);
    case KDownloadFailure::Unwritable:
        return tr("The file could not be written in the folder \"%1\". "
                  "Check that you may write there, or choose another template folder.")
            .arg(failure.folder);
    case KDownloadFailure::Damaged:
        return tr("The file arrived damaged. Try again later.");
    case KDownloadFailure::TooLarge:
        return tr("The file is larger than any template can be, so it was not saved.");
    case KDownloadFailure::Refused:
        return tr("The link was refused as unsafe.");
    case KDownloadFailure::FolderRefused:
        return tr("Templates are not saved in the folder \"%1\", which belongs to the suite itself. "
                  "Choose another template folder.")
            .arg(failure.folder);
    case KDownloadFailure::TooMany:
        return tr("Too many downloads are running at once. "
                  "Wait for some of them to finish and try again.");
    }
    // An empty reason tells text() to leave the line out.
    return QString();
}

QString KFailureNotice::moreLine(int count)
{
    return tr("… and %n more.", nullptr, count);
}

QString KFailureNotice::text() const
{
    if (!m_hasFailure)
        return QString();
    QStringList lines {firstLine(m_file, m_failure.title)};
    const QString reason = reasonLine(m_failure);
    if (!reason.isEmpty())
        lines << reason;
    if (m_more > 0)
        lines << moreLine(m_more);
    return lines.join(QLatin1Char('\n'));
}

void KFailureNotice::present()
{
    // Cleared first, so that a failure added from here on schedules another call.
    m_scheduled = false;
    // Dismissing the box between add() and this call has already cleared the record.
    if (!m_hasFailure)
        return;
    if (!m_box) {
        QMessageBox* box = KNoticeBox::create(QStringLiteral("homepageFailureNotice"), tr("Template download failed"),
                                              firstLine(m_file, m_failure.title));
        // A dismissed notice is gone; the next failure opens a new one.
        connect(box, &QDialog::finished, this, [this, box] { forget(box); });
        // Covers a box deleted without being dismissed, for example along with its parent window.
        // After a normal dismissal both signals arrive, and forget() ignores the second.
        connect(box, &QObject::destroyed, this, [this, box] { forget(box); });
        m_box = box;
        m_current = box;
    }
    // The text is built as HTML, so a folder name with "<" or "&" must be escaped to appear
    // literally.
    QString info = QStringLiteral("<p>") + reasonLine(m_failure).toHtmlEscaped() + QStringLiteral("</p>");
    if (m_more > 0)
        info += QStringLiteral("<p>") + moreLine(m_more).toHtmlEscaped() + QStringLiteral("</p>");
    m_box->setInformativeText(info);
    m_box->setAccessibleDescription(text());
    if (!m_box->isVisible())
        m_box->show();
}

void KFailureNotice::forget(const QMessageBox* box)
{
    // A dismissed box is deleted later than it finishes, and a new one may be open by then; its
    // late signal must not wipe the newer record.
    if (box != m_current)
        return;
    m_current = nullptr;
    m_hasFailure = false;
    m_more = 0;
    m_file.clear();
    m_failure = KDownloadFailure();
    // The old box may still exist for a moment; without this, present() would reuse it instead of
    // creating a new one.
    m_box.clear();
}
