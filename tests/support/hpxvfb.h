#pragma once

// A test's own X display.
//
// What a person sees (sizes, focus, painting) differs between the offscreen
// platform and a real X server, so such tests run on an Xvfb display that the
// test process starts before its application object exists and stops when it
// exits. Choose it per test with HP_TEST_MAIN_XVFB (hptest.h). A child run of
// such a test (runInChild) uses its parent's display.

#include <QString>

namespace hptest {

// Starts Xvfb on a free display with an authorization file of its own and
// points DISPLAY, XAUTHORITY and QT_QPA_PLATFORM (xcb) at it. Call before
// the application object exists. False when there is no display; then
// xvfbProblem() says why and the environment stays offscreen.
bool startXvfb();
bool xvfbRunning();
// Why there is no display ("Xvfb not found in PATH", or how it failed).
QString xvfbProblem();
// True when the problem is only that Xvfb is not installed.
bool xvfbMissing();
// ":N" while running.
QString xvfbDisplay();

} // namespace hptest
