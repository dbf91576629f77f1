#pragma once

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// A fixture machine with a few plug-ins installed in their usual folders and a store that has scanned them.
struct InstalledPlugins : StoreFixture {
    enum class Where { system, home };

    std::unique_ptr<PluginStore> store = makeStore();

    static QString folderOf(PluginFormat format)
    {
        switch (format) {
        case PluginFormat::au: return QStringLiteral("/Library/Audio/Plug-Ins/Components");
        case PluginFormat::vst: return QStringLiteral("/Library/Audio/Plug-Ins/VST");
        case PluginFormat::vst3: return QStringLiteral("/Library/Audio/Plug-Ins/VST3");
        case PluginFormat::clap: return QStringLiteral("/Library/Audio/Plug-Ins/CLAP");
        case PluginFormat::aax: return QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins");
        case PluginFormat::waves: return QStringLiteral("/Applications/Waves/Plug-Ins V14");
        }
        return {};
    }

    // Writes a bundle and returns the plug-in's id (its enabled path), which the next scan will report.
    QString install(PluginFormat format, const QString &name, bool enabled = true, Where where = Where::system,
                    const QString &version = QStringLiteral("1.0"))
    {
        const QString folder = folderOf(format);
        const QString id = (where == Where::system ? tree.sys(folder) : tree.inHome(folder)) + QLatin1Char('/')
                           + name + QLatin1Char('.') + PluginFormats::bundleExtension(format);
        const QString onDisk = enabled ? id : id + QStringLiteral(".disabled");
        EXPECT_TRUE(SampleLibrary::writeBundle(onDisk, QStringLiteral("com.example.plugin"), version, {}, false));
        return id;
    }

    void scan() { scanAndWait(*store); }

    // A new store on the same defaults, as after a restart, with its first scan done.
    void restart()
    {
        store = makeStore();
        scan();
    }

    const PluginItem &item(const QString &id) const
    {
        for (const PluginItem &candidate : store->items()) {
            if (candidate.id == id)
                return candidate;
        }
        ADD_FAILURE() << "not scanned: " << id.toStdString();
        static const PluginItem none;
        return none;
    }

    static QStringList idsOf(const QList<PluginItem> &items) { return ::idsOf(items); }
};
