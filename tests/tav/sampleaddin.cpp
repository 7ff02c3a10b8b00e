// A plugin module for the tests: registers one command for main windows
// while loaded, and answers getNewBlankDocFlag with TST_SAMPLE_BLANK.

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/ktriggercommand.h"
#include "tav/kxmainwindow.h"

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
    return tavSampleHelperAnswer() == 42 && qEnvironmentVariable("TST_SAMPLE_BLANK") == QLatin1String("1");
}

#include "sampleaddin.moc"
