#include "Model/Store/BundleSizes.h"

#include "Platform/FileOperations.h"
#include "Platform/RawFileSystem.h"

#include <QFile>

#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int progressEvery = 25;

} // namespace

qint64 bundleSize(const QString &path, const MeasurementStop *stop)
{
    // A text that does not encode to its bundle's bytes (a name that is not UTF-8) would measure another folder.
    if (!encodesExactly(path))
        return 0;
    return bundleSizeAt(QFile::encodeName(path), stop);
}

qint64 bundleSizeAt(const QByteArray &pathBytes, const MeasurementStop *stop)
{
    // A bundle that is itself a link (moved to another disk and linked back) is listed, read and switched through
    // the link, so it is measured where the link leads. The folders inside are opened without following a link: a
    // link inside a bundle is measured as the link, never as what it points to.
    qint64 total = 0;
    std::vector<std::string> folders{pathBytes.toStdString()};
    bool bundleFolder = true;
    while (!folders.empty() && !(stop && stop->stopped())) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        RawFileSystem::Directory directory(folder.c_str(), std::exchange(bundleFolder, false)
                                                               ? RawFileSystem::Directory::follow
                                                               : RawFileSystem::Directory::noFollow);
        const char *name = nullptr;
        size_t length = 0;
        RawFileSystem::EntryKind kind;
        // A bundle may hold one folder of hundreds of thousands of files: the stop is heard between entries.
        while (!(stop && stop->stopped()) && directory.next(name, length, kind)) {
            struct stat st;
            if (::fstatat(directory.descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            total = addBytes(total, st.st_size);
            if (S_ISDIR(st.st_mode))
                folders.push_back(folder + '/' + std::string(name, length));
        }
    }
    return total;
}

QHash<QString, qint64> measureSizes(const QList<PluginItem> &items, const std::function<void(double)> &progress,
                                    const MeasurementStop *stop)
{
    QHash<QString, qint64> sizes;
    sizes.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (stop && stop->stopped())
            break;
        // A bundle that cannot be read as itself counts as nothing measured.
        const std::optional<QByteArray> path = diskBytes(items[i]);
        const qint64 size = path ? bundleSizeAt(*path, stop) : 0;
        if (stop && stop->stopped())
            break;
        sizes.insert(items[i].id, size);
        if (progress && i % progressEvery == 0)
            progress(double(i) / double(items.size()));
    }
    return sizes;
}
