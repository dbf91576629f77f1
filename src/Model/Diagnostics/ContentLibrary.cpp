/*
 * Lists the vendor sound-content libraries the program knows and keeps those installed on this
 * computer. table builds the fixed list, placing each folder through Paths. known filters that
 * list through existingPaths, which asks FileOperations on every call, so no answer is kept
 * between calls.
 */
#include "Model/Diagnostics/ContentLibrary.h"

#include "Platform/FileOperations.h"

#include <QHashFunctions>

QList<ContentLibrary> ContentLibrary::table(const Paths &paths)
{
    const auto sys = [&paths](const char *path) { return paths.system(QString::fromUtf8(path)); };
    const auto home = [&paths](const char *path) { return paths.inHome(QString::fromUtf8(path)); };
    // Two entries share com.avid.link as their manager, so managerID does not tell libraries
    // apart; id does. Waves and Pro Tools list several folders, and one existing folder is enough
    // for a library to count.
    return {
        {QStringLiteral("Steinberg"), QStringLiteral("HALion, VST Sound"),
         {sys("/Library/Application Support/Steinberg/Content")}, QStringLiteral("com.steinberg.HALionLibraryManager")},
        {QStringLiteral("Avid Sibelius"), QStringLiteral("Sibelius Sounds"),
         {sys("/Library/Application Support/Avid/Sibelius Sounds")}, QStringLiteral("com.avid.link")},
        {QStringLiteral("Waves"), QStringLiteral("Instrument Data"),
         {sys("/Applications/Waves/Data"), sys("/Users/Shared/Waves")}, QStringLiteral("com.WavesAudio.central")},
        {QStringLiteral("Avid Pro Tools"), QStringLiteral("Sound Libraries, Space IR, PlayCell, GrooveCell, SynthCell"),
         {home("/Documents/Pro Tools/Sound Libraries"), sys("/Users/Shared/Avid"),
          sys("/Library/Application Support/Avid/PlayCell"), sys("/Library/Application Support/Avid/GrooveCell"),
          sys("/Library/Application Support/Avid/SynthCell")},
         QStringLiteral("com.avid.link")},
        {QStringLiteral("Native Instruments"), QStringLiteral("Resources"),
         {sys("/Library/Application Support/Native Instruments"),
          home("/Library/Application Support/Native Instruments")},
         QStringLiteral("com.native-instruments.nativeaccess2")},
        {QStringLiteral("Universal Audio"), QStringLiteral("Plugin resources"),
         {sys("/Library/Application Support/Universal Audio")}, QStringLiteral("com.uaudio.ua-connect")},
        {QStringLiteral("Arturia"), QStringLiteral("Sounds and presets"), {sys("/Library/Arturia")},
         QStringLiteral("com.Arturia.ArturiaSoftwareCenter")},
        {QStringLiteral("IK Multimedia"), QStringLiteral("Sounds"), {sys("/Users/Shared/IK Multimedia")},
         QStringLiteral("com.ikmultimedia.productmanager")},
    };
}

QList<ContentLibrary> ContentLibrary::known(const Paths &paths, const FileOperations &files)
{
    QList<ContentLibrary> present;
    // The temporary list returned by table lives until the loop ends. Each kept library can
    // therefore be moved out of it rather than copied.
    for (ContentLibrary &library : table(paths)) {
        if (!library.existingPaths(files).isEmpty())
            present.append(std::move(library));
    }
    return present;
}

QStringList ContentLibrary::existingPaths(const FileOperations &files) const
{
    QStringList existing;
    for (const QString &path : paths) {
        if (files.exists(path))
            existing.append(path);
    }
    return existing;
}

size_t qHash(const ContentLibrary &library, size_t seed)
{
    // Hashes all four fields, the same ones the defaulted operator== compares, so equal libraries
    // always hash equal.
    return qHashMulti(seed, library.id, library.detail, library.paths, library.managerID);
}
