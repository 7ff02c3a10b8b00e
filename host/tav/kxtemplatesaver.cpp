/*
 * Runs the dialogs of saving a document as a template, from making the folder to drawing the
 * thumbnail. The content is written once into a KxSaveFile, which takes its final name only at
 * commitAs; until then a bad or occupied name leads back to the question without writing again.
 * The name typed last stays in the field. An empty return means that no template was saved.
 */
#include "kxtemplatesaver.h"

#include "tav/kxsavefile.h"
#include "tav/kxsubwindow.h"
#include "tav/kxsuiteapplications.h"
#include "tav/kxthumbnail.h"
#include "tav/kxusertemplates.h"
#include "tavlog.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QString windowTitle()
{
    const KxSuiteApplication* app = KxSuiteApplications::current();
    return app ? app->title() : QCoreApplication::applicationName();
}

// The name the dialog starts with: the document's, without its type.
QString suggestedName(const KxSubWindow& document)
{
    const QString title = document.title();
    const int dot = title.lastIndexOf(QLatin1Char('.'));
    // Report.vrd becomes Report. Notes v1.2 keeps its ending because 2 is no suffix of the suite,
    // and .vrd stays whole because its dot is at place 0.
    return dot > 0 && KxSuiteApplications::bySuffix(title.mid(dot + 1)) ? title.left(dot) : title;
}

} // namespace

QString KxTemplateSaver::run(QWidget* parent, const KxSubWindow& document)
{
    QString error;
    const QString folder = KxUserTemplates::makeFolder(&error);
    if (folder.isEmpty()) {
        QMessageBox::warning(parent, windowTitle(), tr("The template cannot be saved.") + QLatin1Char('\n') + error);
        return QString();
    }
    const QString suffix = KxUserTemplates::templateSuffixFor(document);
    QString name = suggestedName(document);
    std::unique_ptr<KxSaveFile> out;
    for (;;) {
        bool accepted = false;
        name = QInputDialog::getText(parent, tr("Save as Template"),
                                     tr("Name of the template in %1:").arg(QDir::toNativeSeparators(folder)),
                                     QLineEdit::Normal, name, &accepted);
        if (!accepted)
            return QString();
        const QString fileName = KxUserTemplates::fileNameFor(name, suffix, &error);
        if (fileName.isEmpty()) {
            QMessageBox::warning(parent, windowTitle(), error);
            continue;
        }
        const QString target = folder + QLatin1Char('/') + fileName;
        // Written once; only the name it takes may change while the user decides.
        if (!out) {
            // The first accepted name opens the file; later rounds only pass commitAs another
            // name.
            out = std::make_unique<KxSaveFile>(target, KxSaveFile::SyncFolder);
            if (!out->open(QIODevice::WriteOnly)) {
                error = tr("The file cannot be written: %1.").arg(out->errorString());
            } else if (document.writeContent(out.get(), &error)) {
                // error may still hold the complaint about a name refused in an earlier round,
                // which the test below would take for a failed write.
                error.clear();
            }
            if (!error.isEmpty()) {
                QMessageBox::warning(parent, windowTitle(),
                                     tr("Cannot save the template %1.").arg(QDir::toNativeSeparators(target))
                                         + QLatin1Char('\n') + error);
                return QString();
            }
        }
        // Tries without replacing first, so the question comes up only when the name turns out to
        // be taken at that moment.
        bool committed = out->commitAs(fileName, false);
        if (!committed && out->error() == KxSaveFile::Exists) {
            QMessageBox ask(QMessageBox::Question, windowTitle(),
                            tr("A template named %1 exists already. Replace it?").arg(fileName),
                            QMessageBox::NoButton, parent);
            QPushButton* replace = ask.addButton(tr("&Replace"), QMessageBox::AcceptRole);
            ask.addButton(tr("&Choose Another Name"), QMessageBox::RejectRole);
            ask.setDefaultButton(replace);
            ask.exec();
            // Closing the box counts as choosing another name. The loop goes on with out already
            // written.
            if (ask.clickedButton() != replace)
                continue;
            committed = out->commitAs(fileName, true);
        }
        if (!committed) {
            QMessageBox::warning(parent, windowTitle(),
                                 tr("Cannot save the template %1.").arg(QDir::toNativeSeparators(target))
                                     + QLatin1Char('\n')
                                     + tr("The file cannot be written: %1.").arg(out->errorString()));
            return QString();
        }
        // As the shell draws the documents it saves: the page shows the picture.
        const QImage page = document.firstPageImage(KxThumbnail::LargeSize);
        // The template is saved by now, so a missing picture is only logged. A binary document
        // gives a null image and gets none.
        if (!page.isNull() && KxThumbnail::write(target, page, &error).isEmpty())
            qCWarning(lcTavShell).noquote() << "thumbnail:" << error;
        return target;
    }
}
