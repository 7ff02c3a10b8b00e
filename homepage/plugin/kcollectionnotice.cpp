#include "plugin/kcollectionnotice.h"

#include "plugin/knoticebox.h"

#include "jsapi/ktemplatefileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

KCollectionNotice::KCollectionNotice(QObject* parent)
    : QObject(parent)
{
}

KCollectionNotice::~KCollectionNotice()
{
    // Widgets cannot outlive the application object.
    if (m_box && QCoreApplication::instance())
        delete m_box.data();
}

void KCollectionNotice::add(const QString& path)
{
    if (m_path.isEmpty())
        m_path = path;
    else
        ++m_more;
    // Never inside the caller: it may be the page's own script or click.
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &KCollectionNotice::present);
    }
}

QMessageBox* KCollectionNotice::box() const
{
    return m_box.data();
}

QString KCollectionNotice::text() const
{
    if (m_path.isEmpty())
        return QString();
    const QFileInfo file(m_path);
    QStringList lines {tr("The template collection \"%1\" has been downloaded.").arg(file.fileName()),
                       tr("It is a zip file in %1").arg(QDir::toNativeSeparators(file.absolutePath()))};
    if (m_more > 0)
        lines << tr("Collections that arrived after it: %1.").arg(m_more);
    return lines.join(QLatin1Char('\n'));
}

void KCollectionNotice::present()
{
    m_scheduled = false;
    if (m_path.isEmpty())
        return;
    if (!m_box) {
        QMessageBox* box = KNoticeBox::create(QStringLiteral("homepageCollectionNotice"),
                                              tr("Template collection downloaded"), QString());
        // The folder is one the user may want to copy.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton* show = box->addButton(tr("Show in &Folder"), QMessageBox::ActionRole);
        show->setObjectName(QStringLiteral("showCollection"));
        // With two buttons the box has no escape button of its own, and then
        // refuses Escape, its close button and the suite's quitting.
        box->setEscapeButton(QMessageBox::Ok);
        // Heard before the box closes and the notice forgets the path.
        connect(box, &QMessageBox::buttonClicked, this, [this, show](QAbstractButton* clicked) {
            if (clicked == show && !m_path.isEmpty())
                KTemplateFileOps::showInFileManager(m_path);
        });
        connect(box, &QDialog::finished, this, [this, box] { forget(box); });
        connect(box, &QObject::destroyed, this, [this, box] { forget(box); });
        m_box = box;
        m_current = box;
    }
    m_box->setText(text());
    m_box->setAccessibleDescription(text());
    if (!m_box->isVisible())
        m_box->show();
}

void KCollectionNotice::forget(const QMessageBox* box)
{
    if (box != m_current)
        return;
    m_current = nullptr;
    m_path.clear();
    m_more = 0;
    m_box.clear();
}
