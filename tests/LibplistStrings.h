#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <plist/plist.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// What libplist finds for `keys` at the top level of a dictionary property list: each key's text where its value is
// a string. It is the answer the direct Info.plist readers are held to; nothing when the bytes are no dictionary.
// Only for bytes PropertyList::fitForFullReader accepts, as the program never hands libplist others.
template <std::size_t N>
std::optional<std::array<std::optional<QString>, N>> libplistStrings(const QByteArray &bytes,
                                                                     const QByteArrayView (&keys)[N])
{
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    std::array<std::optional<QString>, N> values;
    for (std::size_t i = 0; i < N; ++i) {
        const plist_t value = plist_dict_get_item(root, keys[i].toByteArray().constData());
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(value, &length);
            values[i] = QString::fromUtf8(text, text ? qsizetype(length) : 0);
        }
    }
    return values;
}
