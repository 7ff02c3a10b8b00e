// A plugin module for the tests: registers one command for main windows
// while loaded, and answers getNewBlankDocFlag with TST_SAMPLE_BLANK. Asked
// with TST_SAMPLE_CRASH=<signal>, it raises that signal in a guarded operation.

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/ktriggercommand.h"
#include "tav/iexceptexecguard.h"
#include "tav/kxmainwindow.h"
#include "tav/tav.h"

#include <csignal>

class KxTstSampleCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    using KTriggerCommand::KTriggerCommand;
};

extern "C" int tavSampleHelperAnswer();

namespace {
struct Registration
{
    KCommandFactoryItem<KxTstSampleCommand, KxMainWindow> item{QStringLiteral("KxTstSampleCommand"),
                                                               QStringLiteral("KxMainWindow")};
    Registration() { KCommandFactory::registerCommand(&item); }
    ~Registration() { KCommandFactory::unregisterCommand(&item); }
} g_registration;
} // namespace

extern "C" Q_DECL_EXPORT bool getNewBlankDocFlag()
{
    if (const int sig = qEnvironmentVariableIntValue("TST_SAMPLE_CRASH")) {
        if (IExceptExecGuard* guard = tav::GetExceptExecGuard())
            guard->enter(QStringLiteral("sample"), QStringLiteral("blank-flag"));
        ::raise(sig);
    }
    return tavSampleHelperAnswer() == 42 && qEnvironmentVariable("TST_SAMPLE_BLANK") == QLatin1String("1");
}

#include "sampleaddin.moc"
