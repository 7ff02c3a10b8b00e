#pragma once

// Test environment shared by every test and benchmark.
//
// Before the application object exists, HP_TEST_MAIN points HOME and every
// XDG folder into a fresh temporary folder, unsets the display and session
// bus variables, selects the offscreen platform (or, with HP_TEST_MAIN_XVFB,
// a display of the test's own) and gives the process a temporary
// application folder of its own.

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace hptest {

// Prepares the environment; called by HP_TEST_MAIN before the application exists.
void setupEnvironment(const char* argv0);

// The temporary root (holds home/, config/, data/, cache/, runtime/, app/).
QString rootDir();
QString homeDir();
// The process's application folder (what tav::applicationDirPath() answers).
QString appDir();
// The staged application folder of the build (executables, libtav.so, addins).
QString stagedAppDir();
// The plugin's staged catalogues into appDir()'s plugin folder, where an
// installation has them: a hook for setPreAppHook.
void copyStagedCatalogues();

// Writes content to appDir()/relativePath (or an absolute path), making folders;
// false, with a warning that names the file and the reason, when it cannot.
bool writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
// Lower-case hex MD5 of a file's content; empty when it cannot be read.
QByteArray fileMd5Hex(const QString& path);

// A script string literal of text (JSON's form, with U+2028/U+2029 escaped,
// which JSON leaves raw and a script literal may not hold).
QString scriptLiteral(const QString& text);
// The encoded file: address of a path, as the desktop's lists write it.
QString fileUri(const QString& path);
// Every entry of a recently-used.xbel text by its href, with the entry's text.
QMap<QString, QByteArray> xbelEntries(const QByteArray& xbel);

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when unreadable.
qint64 processStatusKiB(const char* key);
// Lets VmHWM start again from the current resident size; false when refused.
bool resetPeakMemory();

// Waits until the spy has at least count signals; false on time-out.
bool waitForSignal(QSignalSpy& spy, int count = 1, int timeoutMs = 10000);
// Runs f on the next modal widget that appears within timeoutMs while the
// same test row runs.
void answerNextModal(std::function<void(QWidget*)> f, int timeoutMs = 10000);

// Child-process runs for rows that need state fixed once per process.
// In the parent, runs the current test function with the current data tag in
// a child process with the extra environment, and verifies that it passed.
// Returns true in the parent (the caller then returns); false in the child,
// where the caller goes on with the actual checks.
// HP_WRITE_FILES in extra ({"cfgs/oem.ini": "..."}, see appFiles()) is
// written into the child's application folder before the application exists.
bool runInChild(const QProcessEnvironment& extra = QProcessEnvironment());
// The HP_WRITE_FILES value for files relative to the application folder.
QString appFiles(const QMap<QString, QString>& files);
bool isChild();
// Output of the last child run (for diagnostics).
QString lastChildOutput();

// Hook run in every process before the application object exists.
using PreAppHook = void (*)();
void setPreAppHook(PreAppHook hook);
void runPreAppHook();

// Creates the application object, then the test object, and runs the tests.
int exec(int argc, char** argv, std::function<QObject*()> makeTest);
// The same on the test's own Xvfb display (hpxvfb.h), started first. Without
// Xvfb the test is skipped with a message saying so: it never runs offscreen,
// where sizes and focus are not what a person sees.
int execOnXvfb(int argc, char** argv, const char* testName, std::function<QObject*()> makeTest);

} // namespace hptest

// In a test function: runs the rest of the function (with the current data
// row) in a child process and returns in the parent.
#define HP_RUN_IN_CHILD(env)                                                   \
    do {                                                                       \
        if (hptest::runInChild(env))                                           \
            return;                                                            \
    } while (0)

// Replaces QTEST_MAIN: application name "vrd" unless the test's arguments
// say otherwise (HP_TEST_APP in the environment selects another).
#define HP_TEST_MAIN(TestClass)                                                \
    int main(int argc, char** argv)                                            \
    {                                                                          \
        hptest::setupEnvironment(argv[0]);                                     \
        hptest::runPreAppHook();                                               \
        return hptest::exec(argc, argv, [] { return new TestClass; });         \
    }

// HP_TEST_MAIN on an Xvfb display of the test's own.
#define HP_TEST_MAIN_XVFB(TestClass)                                           \
    int main(int argc, char** argv)                                            \
    {                                                                          \
        hptest::setupEnvironment(argv[0]);                                     \
        hptest::runPreAppHook();                                               \
        return hptest::execOnXvfb(argc, argv, #TestClass,                      \
                                  [] { return new TestClass; });               \
    }
