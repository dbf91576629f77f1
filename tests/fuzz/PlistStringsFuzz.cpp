// The direct Info.plist reader against libplist: on any bytes libplist may be given, both give the same texts (or
// both none); on any other bytes the reader must only not crash.
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"

#include <plist/plist.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QByteArrayView keys[] = {"CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier",
                               "NSHumanReadableCopyright", "A"};
using Values = std::array<std::optional<QString>, std::size(keys)>;

std::optional<Values> fullReader(const QByteArray &bytes)
{
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    Values values;
    for (size_t i = 0; i < std::size(keys); ++i) {
        const plist_t value = plist_dict_get_item(root, keys[i].toByteArray().constData());
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(value, &length);
            values[i] = QString::fromUtf8(text, text ? qsizetype(length) : 0);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Values values;
    const bool readable = PlistStrings::read(bytes, keys, values);
    if (!PropertyList::fitForFullReader(bytes))
        return 0;
    const std::optional<Values> expected = fullReader(bytes);
    if (readable != expected.has_value() || (readable && values != *expected)) {
        std::fprintf(stderr, "the direct reader and libplist disagree\n");
        std::abort();
    }
    return 0;
}
