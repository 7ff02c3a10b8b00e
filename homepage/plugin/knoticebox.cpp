/*
 * Builds a hidden, non-modal message box that the caller fills in and shows. The current main
 * window, if there is one, becomes its parent and so deletes it along with itself.
 */
#include "plugin/knoticebox.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QGuiApplication>
#include <QMessageBox>

QMessageBox* KNoticeBox::create(const QString& objectName, const QString& accessibleName, const QString& text)
{
    QWidget* parent = nullptr;
    if (KxApplication* app = KxApplication::instance())
        parent = app->currentMainWindow();
    auto* box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    box->setTextFormat(Qt::PlainText);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    // The box deletes itself on closing, so callers should hold it through a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    return box;
}
