// Property lists from other programs' bundles and preferences: any bytes give a dictionary or none, never a crash
// (libplist stops the program on some inputs; those must not reach it).
#include "Platform/PropertyList.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto dictionary = PropertyList::parseDictionary(bytes)) {
        // Every value is converted; reading them back touches all of it once more.
        volatile qsizetype keys = 0;
        for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
            keys = keys + it.key().size() + it.value().toString().size();
    }
    return 0;
}
