#pragma once

#include <QString>

class QUrl;

// What a link on the homepage asks for, decided from its query items
// ("mod", "act", "keyword", and for actions "class", "name", "md5").
class KLinkAction
{
public:
    enum Kind {
        LoadInView,     // the link is shown in the main view
        Download,       // a template download
        NewDocument,    // a new blank document
        LoadInFrame,    // the link is loaded in the page's current frame
        OpenExternally, // the system's browser
    };

    // inViewAddress: whether the address without its query is an in-view address.
    static KLinkAction decide(const QUrl& url, bool inViewAddress);

    // A query item, fully decoded; empty when absent.
    static QString queryValue(const QUrl& url, const QString& key);

    Kind kind = OpenExternally;
    // For Download: the items as the link gives them.
    QString category;
    QString name;
    QString md5;
};
