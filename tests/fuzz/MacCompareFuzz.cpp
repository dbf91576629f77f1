// Another computer's exported plug-in list: loading must never crash, and a list that loads compares against a
// few local plug-ins with and without AAX.
#include "Model/Diagnostics/MacCompare.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<MacCompare> other = MacCompare::fromData(bytes, QStringLiteral("Velmor - Other.json"));
    if (!other)
        return 0;
    QList<PluginItem> here(3);
    here[0].id = QStringLiteral("/Library/Audio/Plug-Ins/VST3/Synth.vst3");
    here[0].version = QStringLiteral("1.0");
    here[1].id = QStringLiteral("/Library/Audio/Plug-Ins/Components/Synth.component.disabled");
    here[2].id = QStringLiteral("/");
    const MacCompare::Diff withAAX = other->diff(here, true);
    const MacCompare::Diff withoutAAX = other->diff(here, false);
    // Leaving AAX out can only shorten the other side.
    if (withoutAAX.onlyThere.size() > withAAX.onlyThere.size())
        __builtin_trap();
    return 0;
}
