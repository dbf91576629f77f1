// The direct Info.plist reader against libplist: on any bytes libplist may be given, both give the same texts (or
// both none); on any other bytes the reader must only not crash.
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"

#include "LibplistStrings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArrayView keys[] = {"CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier",
                               "NSHumanReadableCopyright", "A"};
using Values = std::array<std::optional<QString>, std::size(keys)>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Values values;
    const bool readable = PlistStrings::read(bytes, keys, values);
    if (!PropertyList::fitForFullReader(bytes))
        return 0;
    const std::optional<Values> expected = libplistStrings(bytes, keys);
    if (readable != expected.has_value() || (readable && values != *expected)) {
        std::fprintf(stderr, "the direct reader and libplist disagree\n");
        std::abort();
    }
    return 0;
}
