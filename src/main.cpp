// Velmor: switches audio plug-ins off and on.
#include "Model/Store/PluginStore.h"
#include "Platform/ProcessMemory.h"
#include "Platform/QuitSignals.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "VelmorApp.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/NotAnsweringAlert.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// How long the end of the program waits in all for another process's lock on the settings file.
constexpr std::chrono::seconds settingsEndWait{3};

// The running copy took the request of this start but never answered it: the user is told on screen (and on
// standard error) instead of seeing nothing happen. Ends the program, unsuccessfully, once the alert is closed.
int tellNotAnswering(QApplication &app, QuitSignals &quitSignals, const QString &settingsFile)
{
    std::fputs("Velmor is already running with these settings, but it does not answer.\n", stderr);
    std::fflush(stderr);
    UiSetup::prepare(app);
    QMessageBox *alert = NotAnsweringAlert::open(NotAnsweringAlert::settingsLanguage(settingsFile));
    QObject::connect(alert, &QMessageBox::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, alert, &QMessageBox::close);
    QApplication::exec();
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator's settings are the process's: set here, before any thread starts, not by what runs in it.
    ProcessMemory::keepLargeBlocksApart();
    // Begun before the application object, so that it runs while Qt connects to the display.
    UiSetup::EarlyWork early;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));

    // A logout, `kill` or Ctrl+C ends the program through its own quit, from the moment it could be the running
    // copy; one that comes while this start waits for another copy ends the wait.
    QuitSignals quitSignals;

    // One running copy per user, settings file and display: a second one on the same display would only show a
    // second window of the same settings. A later start brings the running copy's window forward and ends without
    // writing anything. A start in another session of the user's (another display) runs there: the copy on the
    // other display cannot come forward where the user is, and the two merge their settings key by key.
    const QString settingsFile = JsonFileUserDefaults::standardFilePath();
    const QString session = SingleInstance::displaySession(
        QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    SingleInstance instance(settingsFile, session, SingleInstance::privateFolder());
    switch (instance.claim([&quitSignals] { return quitSignals.received(); })) {
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::noAnswer:
        return tellNotAnswering(app, quitSignals, settingsFile);
    case SingleInstance::Claim::abandoned:
        return 1;
    case SingleInstance::Claim::first:
    case SingleInstance::Claim::unguarded:
        break;
    }

    // This copy runs: the bus connection its first frame waits for is opened meanwhile.
    const UiSetup::BusConnection bus;
    UiSetup::prepare(app, &early);
    AppAppearance::captureSystemPalette();

    int result = 0;
    bool workEnded = true;
    {
        StoreServices services = StoreServices::system();
        // Qt ends the process by itself when the display goes (exit() from its event loop): the settings are then
        // written and their loss said as at quit.
        finishStandardUserDefaultsAtExit(settingsEndWait);
        VelmorApp::mergeSetsWithOtherCopies(*services.defaults);
        PluginStore store(services);
        AppPreferences preferences(services.defaults);
        VelmorApp velmor(store, preferences, AppServices::system());
        velmor.answerLaterStarts(instance);
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, &velmor, &VelmorApp::quit);
        velmor.start();
        // One that came before there was a receiver (start-up may run the event loop) is not lost.
        if (quitSignals.received())
            QMetaObject::invokeMethod(&velmor, &VelmorApp::quit, Qt::QueuedConnection);
        result = QApplication::exec();
        // A lock another process holds is waited for a few seconds in all from the quit on, not for each write at
        // the end; what is lost then is said on standard error.
        beginFinishingStandardUserDefaults(settingsEndWait);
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
