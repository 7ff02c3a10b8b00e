#include "kxcommandline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("KxCommandLine", text);
}
} // namespace

KxCommandLine KxCommandLine::parse(const QStringList& arguments)
{
    KxCommandLine cl;
    if (!arguments.isEmpty())
        cl.appName = QFileInfo(arguments.first()).fileName();

    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            if (!arg.isEmpty())
                cl.files << QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        if (name != QLatin1String("--app") && name != QLatin1String("--lang") && name != QLatin1String("--app-mode")) {
            cl.errors << tr("unknown option %1").arg(name);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                cl.errors << tr("%1 needs a value").arg(name);
                continue;
            }
            value = arguments.at(++i);
        }
        bool ok = false;
        if (name == QLatin1String("--app")) {
            if (value.isEmpty() || value.contains(QLatin1Char('/')))
                cl.errors << tr("bad application name %1").arg(value);
            else
                cl.appName = value;
        } else if (name == QLatin1String("--lang")) {
            const int lcid = value.toInt(&ok);
            if (ok && lcid > 0 && lcid <= 0xffff)
                cl.lang = lcid;
            else
                cl.errors << tr("bad language identifier %1").arg(value);
        } else {
            const int mode = value.toInt(&ok);
            if (ok && mode >= 0)
                cl.appMode = mode;
            else
                cl.errors << tr("bad application mode %1").arg(value);
        }
    }
    return cl;
}
