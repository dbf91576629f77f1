#pragma once

#include "Model/Diagnostics/ContentLibrary.h"
#include "Platform/DiskUsage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// How much disk space the installed content libraries of plug-in vendors take. The libraries are those installed
// when the object is made; they are measured once per run, on a worker thread, and the figures are published on
// the main thread in one step. Nothing is saved.
class LibrarySizes : public QObject {
    Q_OBJECT

public:
    // The folders of a library that exist at the moment of measuring.
    using ExistingPaths = std::function<QStringList(const ContentLibrary &)>;
    // Bytes on disk of one folder; 0 when it cannot be measured or the measurement was stopped.
    using Measure = std::function<qint64(const QString &path, const MeasurementStop *stop)>;

    LibrarySizes(QList<ContentLibrary> libraries, ExistingPaths existingPaths, Measure measure,
                 QObject *parent = nullptr);
    ~LibrarySizes() override;

    // The one object of the process, over the libraries installed now under the root and home of `paths`, measured
    // with du. Its measurement is stopped when the application quits, so quitting never waits for du.
    static LibrarySizes &shared(const Paths &paths, std::shared_ptr<FileOperations> files);

    const QList<ContentLibrary> &libraries() const { return m_libraries; }
    const QHash<QString, qint64> &sizes() const { return m_sizes; }
    bool computing() const { return m_computing; }
    // The sum of the measured sizes; 0 before the measurement.
    qint64 total() const;

    // Starts the run's one measurement unless it has produced figures or is running; returns at once.
    void computeIfNeeded();
    // Kills a running du and lets the worker return without publishing; later calls measure nothing.
    void stop();

signals:
    // Once when a measurement starts and once when its figures are published.
    void changed();

private:
    QList<ContentLibrary> m_libraries;
    ExistingPaths m_existingPaths;
    Measure m_measure;
    QHash<QString, qint64> m_sizes;
    bool m_computing = false;
    std::shared_ptr<MeasurementStop> m_stop = std::make_shared<MeasurementStop>();
};
