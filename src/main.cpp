// Velmor: switches audio plug-ins off and on.
#include "Model/Store/PluginStore.h"
#include "VelmorApp.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));
    UiSetup::prepare(app);
    AppAppearance::captureSystemPalette();

    int result = 0;
    bool workEnded = true;
    {
        StoreServices services = StoreServices::system();
        PluginStore store(services);
        AppPreferences preferences(services.defaults);
        VelmorApp velmor(store, preferences, AppServices::system());
        velmor.start();
        result = QApplication::exec();
        // Walks, applies, checks and probes still running finish before the store they report to goes away.
        workEnded = VelmorApp::waitForBackgroundWork();
    }
    if (!workEnded)
        VelmorApp::endProcess(result);
    return result;
}
