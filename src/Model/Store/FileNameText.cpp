/*
 * Decodes a file name's raw bytes into UTF-16 text. Each well-formed UTF-8 sequence becomes its
 * character, and every other byte stands alone as a lone low surrogate.
 */
#include "Model/Store/FileNameText.h"

namespace {

// The length of the UTF-8 sequence at the start of `bytes`, 0 when none starts there (a stray continuation byte,
// an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short).
size_t utf8SequenceLength(std::string_view bytes)
{
    // Reading past the end gives 0, which fails every continuation test, so a sequence cut short
    // is rejected.
    const auto at = [&bytes](size_t i) { return i < bytes.size() ? uchar(bytes[i]) : 0; };
    const auto continuation = [](uchar c, uchar low = 0x80, uchar high = 0xBF) { return c >= low && c <= high; };
    const uchar lead = at(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 the second byte must be at least A0, which shuts out overlong forms; after ED
        // it must be at most 9F, which shuts out surrogates.
        const bool second = lead == 0xE0 ? continuation(at(1), 0xA0) : lead == 0xED ? continuation(at(1), 0x80, 0x9F)
                                                                                     : continuation(at(1));
        return second && continuation(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After F0 the second byte must be at least 90 (not overlong); after F4 it must be at most
        // 8F, which keeps values at or below U+10FFFF.
        const bool second = lead == 0xF0   ? continuation(at(1), 0x90)
                            : lead == 0xF4 ? continuation(at(1), 0x80, 0x8F)
                                           : continuation(at(1));
        return second && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool appendFileName(QString &text, std::string_view bytes)
{
    bool exact = true;
    text.reserve(text.size() + qsizetype(bytes.size()));
    while (!bytes.empty()) {
        const size_t length = utf8SequenceLength(bytes);
        const uchar lead = uchar(bytes[0]);
        if (length == 0) {
            // Bytes below 0x80 always decode as length 1, so a rejected lead is at least 0x80 and
            // lands in DC80 to DCFF.
            text.append(QChar(char16_t(0xDC00 | lead)));
            exact = false;
            bytes.remove_prefix(1);
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07. For C3 A9 that gives (0x03
        // << 6) | 0x29 = 0xE9.
        char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t i = 1; i < length; ++i)
            value = (value << 6) | (uchar(bytes[i]) & 0x3F);
        // Values past the Basic Multilingual Plane need a surrogate pair in UTF-16.
        if (value >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(value)));
            text.append(QChar(QChar::lowSurrogate(value)));
        } else {
            text.append(QChar(char16_t(value)));
        }
        bytes.remove_prefix(length);
    }
    return exact;
}
