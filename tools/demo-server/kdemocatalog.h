#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The demo store's applications, categories and templates: catalog.json and
// the sample files beside it, compiled in. Texts come in "en", "zh" and "ja".
class KDemoCatalog
{
public:
    using Texts = QMap<QString, QString>;

    struct Item
    {
        QString id;
        Texts names;
    };

    struct Template
    {
        QByteArray wdid;
        QString app; // "vrd", "sq", "prz"; "all" for a collection
        QString category;
        QString fileName;
        Texts titles;
        // What the user receives: the document, or a collection's zip package.
        QByteArray content;
        bool zipCopy = true;
        bool slow = false;
        QStringList package; // the documents of a collection

        bool isCollection() const { return !package.isEmpty(); }
        // "vrt", "xlt", ..., "zip"
        QString format() const;
    };

    // Reads the compiled-in catalogue; see isValid().
    KDemoCatalog();

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    const QList<Item>& apps() const { return m_apps; }
    const QList<Item>& categories() const { return m_categories; }
    const QList<Template>& templates() const { return m_templates; }
    const Template* find(const QByteArray& wdid) const;

private:
    bool load();

    QList<Item> m_apps;
    QList<Item> m_categories;
    QList<Template> m_templates;
    QString m_error;
};
