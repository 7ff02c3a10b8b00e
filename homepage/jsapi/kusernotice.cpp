#include "jsapi/kusernotice.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace {

// queued is true from the start of the timer until showPending() runs.
struct Pending
{
    QString text;
    QString advice;
    bool queued = false;
};

Pending& pending()
{
    static Pending p;
    return p;
}

// Turns null when the box is deleted, on closing or with its parent window; the next notice then
// makes a new one.
QPointer<QMessageBox>& shown()
{
    static QPointer<QMessageBox> box;
    return box;
}

void showPending()
{
    Pending& p = pending();
    p.queued = false;
    QPointer<QMessageBox>& box = shown();
    if (!box) {
        KxApplication* app = KxApplication::instance();
        QWidget* parent = app ? app->currentMainWindow() : nullptr;
        box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), QString(),
                              QMessageBox::Ok, parent);
        box->setObjectName(QStringLiteral("homepageNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Dismissed, it goes later: a notice posted meanwhile needs a box of its own.
        QObject::connect(box, &QDialog::finished, [] { shown().clear(); });
        box->setWindowModality(Qt::NonModal);
        // File names come from the page: never read as markup.
        box->setTextFormat(Qt::PlainText);
        // The advice names a folder the user may want to copy.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    box->setText(p.text + QLatin1String("\n\n") + p.advice);
    box->show();
    box->raise();
}

} // namespace

void KUserNotice::post(const QString& text, const QString& advice)
{
    Pending& p = pending();
    p.text = text;
    p.advice = advice;
    // The texts are already replaced by now, so a waiting timer shows the newer ones.
    if (p.queued || !QCoreApplication::instance())
        return;
    p.queued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &showPending);
}
