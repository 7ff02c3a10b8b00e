#pragma once

#include "tav/tavglobal.h"

#include <QStringList>

// A read-only list of texts handed to the shell.
class TAV_EXPORT KxROStrings
{
public:
    explicit KxROStrings(const QStringList& list) : m_list(list) {}
    int count() const { return m_list.size(); }
    QString at(int i) const { return m_list.at(i); }
    const QStringList& list() const { return m_list; }

private:
    QStringList m_list;
};
