#pragma once

#include "kdemocatalog.h"

#include <QByteArray>

// A small picture of a template for the gallery: an SVG drawing of a page,
// a sheet, a slide or a stack of them, in the colours of its application.
class KDemoPreview
{
public:
    static QByteArray svg(const KDemoCatalog::Template& t);
    // The family of a template format: "vrd", "sq", "prz" or "set".
    static QString family(const QString& format);
};
