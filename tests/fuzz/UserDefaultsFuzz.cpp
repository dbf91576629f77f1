// The user defaults file is outside input: it may be damaged, hand-edited or written by another version. Whatever
// it holds, reading it must not fail, and writing another key must give back every value exactly as it was read, down
// to its text.
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A folder of its own per input: the copies of damaged files are never overwritten, so they would pile up.
    const QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    JsonFileUserDefaults first(path);
    const QStringList keys = first.keys();
    first.setBool(QStringLiteral("velmor.fuzz.written"), true);
    first.synchronize();

    const JsonFileUserDefaults second(path);
    if (second.wasDamaged())
        std::abort();
    for (const QString &key : keys) {
        if (key != QStringLiteral("velmor.fuzz.written") && second.value(key) != first.value(key))
            std::abort();
    }
    if (first.wasDamaged() && !first.damagedCopyKept())
        std::abort();
    if (first.wasDamaged()) {
        QFile copy(first.damagedCopyPath());
        if (!copy.open(QIODevice::ReadOnly)
            || copy.readAll() != QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
            std::abort();
    }

    // Beyond equal values: each value not written goes back as its very text.
    const auto before
        = jsonObjectMemberTexts(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        std::abort();
    const auto after = jsonObjectMemberTexts(written.readAll());
    if (!after)
        std::abort();
    if (!first.wasDamaged()) {
        // Every object the reader accepts has its members' texts found.
        if (!before)
            std::abort();
        QHash<QString, QList<QByteArray>> read;
        for (const auto &[key, text] : *before)
            read[key].append(text);
        for (const auto &[key, text] : *after) {
            if (key != QStringLiteral("velmor.fuzz.written") && !read.value(key).contains(text))
                std::abort();
        }
    }
    return 0;
}
