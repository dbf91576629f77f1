#include "Model/Diagnostics/LibrarySizes.h"
#include "Platform/WorkPool.h"

#include "Platform/FileOperations.h"
#include "Platform/HandBack.h"
#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

LibrarySizes::LibrarySizes(QList<ContentLibrary> libraries, ExistingPaths existingPaths, Measure measure,
                           QObject *parent)
    : QObject(parent), m_libraries(std::move(libraries)), m_existingPaths(std::move(existingPaths)),
      m_measure(std::move(measure))
{
}

LibrarySizes::~LibrarySizes()
{
    // A worker still measuring has nobody to hand its figures to.
    m_stop->stop();
}

LibrarySizes &LibrarySizes::shared(const Paths &paths, std::shared_ptr<FileOperations> files)
{
    static LibrarySizes *instance = [&paths, &files] {
        auto *sizes = new LibrarySizes(
            ContentLibrary::known(paths, *files),
            [files](const ContentLibrary &library) { return library.existingPaths(*files); },
            [](const QString &path, const MeasurementStop *stop) { return diskUsageBytes(path, stop); },
            QCoreApplication::instance());
        // The thread pool waits for its tasks when the application ends; a du over a large library must not
        // hold the quit up.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, sizes, &LibrarySizes::stop);
        return sizes;
    }();
    return *instance;
}

qint64 LibrarySizes::total() const
{
    qint64 sum = 0;
    for (const qint64 bytes : m_sizes)
        sum = addBytes(sum, bytes);
    return sum;
}

void LibrarySizes::computeIfNeeded()
{
    if (!m_sizes.isEmpty() || m_computing || m_stop->stopped())
        return;
    m_computing = true;
    emit changed();

    workPool().start([back = HandBackTo(this), libraries = m_libraries,
                                          existingPaths = m_existingPaths, measure = m_measure, stop = m_stop] {
        // Measuring content libraries can take minutes and is never waited for. The thread is the pool's: it goes
        // back at the priority it came with, for the work after this.
        const LowThreadPriority lower;
        QHash<QString, qint64> measured;
        for (const ContentLibrary &library : libraries) {
            qint64 bytes = 0;
            for (const QString &path : existingPaths(library)) {
                if (stop->stopped())
                    return;
                bytes = addBytes(bytes, measure(path, stop.get()));
            }
            measured.insert(library.id, bytes);
        }
        if (stop->stopped())
            return;
        back([measured = std::move(measured)](LibrarySizes &sizes) {
            sizes.m_sizes = measured;
            sizes.m_computing = false;
            emit sizes.changed();
        });
    });
}

void LibrarySizes::stop()
{
    m_stop->stop();
}
