#pragma once

#include "tav/tavglobal.h"

#include <QObject>

class KDocTabbar;

// One tab of a KDocTabbar.
class TAV_EXPORT KDocTab : public QObject
{
    Q_OBJECT
public:
    explicit KDocTab(KDocTabbar* bar);
    // The tab's caption.
    QString text() const;

private:
    KDocTabbar* m_bar;
};
