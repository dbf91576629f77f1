// Velmor: switches audio plug-ins off and on.
#include "Model/Store/PluginStore.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "VelmorApp.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));

    // One running copy per user and settings file: a second one would write the settings over the first's. A later
    // start brings the running copy's window forward and ends before it reads or writes anything.
    SingleInstance instance(QFileInfo(JsonFileUserDefaults::standardFilePath()).absoluteFilePath(),
                            SingleInstance::privateFolder());
    switch (instance.claim()) {
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::noAnswer:
        std::fputs("Velmor is already running with these settings, but it does not answer.\n", stderr);
        return 1;
    case SingleInstance::Claim::first:
    case SingleInstance::Claim::unguarded:
        break;
    }

    UiSetup::prepare(app);
    AppAppearance::captureSystemPalette();

    int result = 0;
    bool workEnded = true;
    {
        StoreServices services = StoreServices::system();
        PluginStore store(services);
        AppPreferences preferences(services.defaults);
        VelmorApp velmor(store, preferences, AppServices::system());
        velmor.answerLaterStarts(instance);
        velmor.start();
        result = QApplication::exec();
        // A lock another process holds is waited for a few seconds in all from the quit on, not for each write at
        // the end; what is lost then is said on standard error.
        beginFinishingStandardUserDefaults(std::chrono::seconds(3));
        // Walks, applies, checks and probes still running are waited for, a few seconds at most, before the store
        // they report to goes away; work still stuck then must not see the program's static objects destroyed.
        workEnded = VelmorApp::waitForBackgroundWork();
    }
    // Written while the one-copy guard still stands, so a later start never writes the file beside this copy.
    finishStandardUserDefaults();
    if (!workEnded)
        VelmorApp::endProcess(result);
    return result;
}
