// A plugin module for the tests, built against a function that no library
// defines, as a module built for another version of the shell would be.

#include <QtGlobal>

extern "C" int tavAbsentFunction();

extern "C" Q_DECL_EXPORT bool getNewBlankDocFlag()
{
    return tavAbsentFunction() != 0;
}
