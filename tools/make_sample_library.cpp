// Writes the sample plug-in library under a root and a home folder, for trying Velmor without touching the
// real system folders:  velmor-sample-library ROOT HOME [COUNT]
#include "SampleLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: velmor-sample-library ROOT HOME [COUNT]\n";
        return 2;
    }
    // The library stands for a whole machine's plug-in folders: never write it over the real ones.
    const QString root = QDir::cleanPath(QDir(args.at(1)).absolutePath());
    if (args.at(1).isEmpty() || root == QLatin1String("/")) {
        err << "ROOT must be a folder of its own, never \"/\"\n";
        return 2;
    }
    SampleLibrary::Options options;
    options.root = root;
    options.home = args.at(2);
    if (args.size() > 3) {
        bool ok = false;
        options.bundleCount = args.at(3).toInt(&ok);
        if (!ok || options.bundleCount < 0) {
            err << "COUNT must be a whole number\n";
            return 2;
        }
    }
    const SampleLibrary::Summary summary = SampleLibrary::generate(options);
    QTextStream(stdout) << summary.bundles << " plug-in bundles (" << summary.disabled << " disabled), "
                        << summary.hostApps.size() << " applications\n";
    return 0;
}
