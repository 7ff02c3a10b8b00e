#include "tab/klinkaction.h"

#include <QUrl>
#include <QUrlQuery>

KLinkAction KLinkAction::decide(const QUrl& url, bool inViewAddress)
{
    KLinkAction action;
    const QString mod = queryValue(url, QStringLiteral("mod"));
    const QString act = queryValue(url, QStringLiteral("act"));
    const QString keyword = queryValue(url, QStringLiteral("keyword"));

    if (inViewAddress) {
        action.kind = LoadInView;
    } else if (!act.isEmpty() || mod == QLatin1String("template") || mod == QLatin1String("template2")) {
        if (act == QLatin1String("dl") || act == QLatin1String("download")) {
            action.kind = Download;
            action.name = queryValue(url, QStringLiteral("name"));
            action.category = queryValue(url, QStringLiteral("class"));
            action.md5 = queryValue(url, QStringLiteral("md5"));
        } else if (act == QLatin1String("newdoc")) {
            action.kind = NewDocument;
        } else {
            // Reached by mod=template without an act, and by an unknown act such as act=list, even
            // if a keyword is present.
            action.kind = LoadInFrame;
        }
    } else if (!keyword.isEmpty()) {
        action.kind = LoadInView;
    } else {
        action.kind = OpenExternally;
    }
    return action;
}

QString KLinkAction::queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}
