/*
 * Exports the library's symbols while it is built, imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(DRIFTCASE_BUILD)
#  define DRIFTCASE_EXPORT Q_DECL_EXPORT
#else
#  define DRIFTCASE_EXPORT Q_DECL_IMPORT
#endif
