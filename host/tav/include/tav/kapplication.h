#pragma once

#include "tav/tavglobal.h"

#include <QApplication>

#include <memory>

class KAppLibraries;

class TAV_EXPORT KApplication : public QApplication
{
    Q_OBJECT
public:
    KApplication(int& argc, char** argv);
    ~KApplication() override;

    // The registry of optional libraries; never null while the application lives.
    KAppLibraries* libraries() const;

private:
    const std::unique_ptr<KAppLibraries> m_libraries;
};
