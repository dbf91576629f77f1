// Keeps the standard settings (VELMOR_DEFAULTS) as the program does, changes one in a pass of its event loop and,
// in that same pass, ends as Qt ends a program whose display went away: exit(1) from inside the event loop, the
// change not yet handed to the writer. Argument: how long the end may wait for the settings' lock, in milliseconds.
// Says "ending" on standard output right before it exits.
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::chrono::milliseconds bound(argc > 1 ? std::atol(argv[1]) : 0);
    const std::shared_ptr<UserDefaults> defaults = standardUserDefaults();
    finishStandardUserDefaultsAtExit(bound);
    QTimer::singleShot(0, &app, [&defaults] {
        defaults->setString(QStringLiteral("lang"), QStringLiteral("fr"));
        std::fputs("ending\n", stdout);
        std::fflush(stdout);
        std::fputs("The X11 connection broke (error 1). Did the X11 server die?\n", stderr);
        std::exit(1);
    });
    return QCoreApplication::exec();
}
