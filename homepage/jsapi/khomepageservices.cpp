/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "jsapi/khomepageservices.h"

KHomepageServices::~KHomepageServices() = default;
