/*
 * Marks declarations for export when TAV_BUILD is defined and for import otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TAV_BUILD)
#  define TAV_EXPORT Q_DECL_EXPORT
#else
#  define TAV_EXPORT Q_DECL_IMPORT
#endif
