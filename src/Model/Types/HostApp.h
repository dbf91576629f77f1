#pragma once

#include "Model/Types/PluginModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Workspace;

// A host application as installed on this computer, and the table of hosts the system knows.
struct HostApp {
    QString id;   // bundle identifier it was found under
    QString name; // shown to the user
    QList<PluginFormat> formats;
    QString url; // path of the application bundle

    friend bool operator==(const HostApp &, const HostApp &) = default;

    // One row of the known-host table. An id ending in "#" stands for that prefix followed by a version number.
    struct Entry {
        QStringList ids;
        QString name;
        QList<PluginFormat> formats;
    };

    static const QList<Entry> &known();
    // Row name to the pattern matched against an application's file name without ".app".
    static const QList<std::pair<QString, QString>> &appNames();

    // Every operation below asks the workspace afresh; nothing is remembered between calls.
    static std::optional<Entry> entry(const Workspace &workspace, const QString &bundleIdentifier);
    static QStringList candidates(const Entry &row);
    static QStringList applications(const Workspace &workspace);
    static std::optional<HostApp> newest(const Workspace &workspace, const Entry &row,
                                         const std::optional<QStringList> &apps = std::nullopt);
    static std::optional<HostApp> find(const Workspace &workspace, const std::optional<QString> &bundleIdentifier);
    static QList<HostApp> installed(const Workspace &workspace);
    static QList<HostApp> installedForFormats(const Workspace &workspace);
    static std::optional<HostApp> sibelius(const Workspace &workspace);

    // True when an application with this identifier runs, or any version of the same known host does: a host
    // resolves to its newest installed version, and plug-ins must not be renamed under an older one that is open.
    bool isRunning(const Workspace &workspace) const;
};

size_t qHash(const HostApp &host, size_t seed = 0);
