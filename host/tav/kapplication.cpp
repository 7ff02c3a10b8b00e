/*
 * Creates the library registry with the application object; libraries() lends it and keeps
 * ownership.
 */
#include "tav/kapplication.h"

#include "tav/kapplibraries.h"

KApplication::KApplication(int& argc, char** argv) : QApplication(argc, argv), m_libraries(new KAppLibraries) {}

KApplication::~KApplication() = default;

KAppLibraries* KApplication::libraries() const
{
    return m_libraries.get();
}
