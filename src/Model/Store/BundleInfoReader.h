#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstring>
#include <utility>

// Texts found by their UTF-8 bytes. Versions and vendor pieces are short: up to fifteen bytes are kept as two
// numbers (with the length in the last byte), which hash and compare without a call to memcmp.
class TextCache {
public:
    const QString *find(QByteArrayView bytes) const
    {
        if (bytes.size() < qsizetype(sizeof(ShortText))) {
            const auto found = m_short.constFind(ShortText(bytes));
            return found != m_short.constEnd() ? &*found : nullptr;
        }
        const auto found = m_long.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        return found != m_long.constEnd() ? &*found : nullptr;
    }

    const QString &insert(QByteArrayView bytes, QString text)
    {
        if (bytes.size() < qsizetype(sizeof(ShortText)))
            return *m_short.insert(ShortText(bytes), std::move(text));
        return *m_long.insert(bytes.toByteArray(), std::move(text));
    }

private:
    struct ShortText {
        quint64 words[2] = {};

        explicit ShortText(QByteArrayView bytes)
        {
            uchar packed[16] = {};
            if (!bytes.isEmpty()) // an empty text may have no bytes at all
                std::memcpy(packed, bytes.data(), size_t(bytes.size()));
            packed[15] = uchar(bytes.size());
            std::memcpy(words, packed, sizeof words);
        }
        friend bool operator==(const ShortText &a, const ShortText &b)
        {
            return a.words[0] == b.words[0] && a.words[1] == b.words[1];
        }
        friend size_t qHash(const ShortText &text, size_t seed) { return qHashMulti(seed, text.words[0], text.words[1]); }
    };

    QHash<ShortText, QString> m_short;
    QHash<QByteArray, QString> m_long;
};

// Reads bundles' Info.plists for the walk. Versions and vendors repeat across a library: items share one copy of
// each text, found by its UTF-8 bytes.
class BundleInfoReader {
public:
    // (vendor, version) of the bundle whose Info.plist lies at the path (relative to the folder, or AT_FDCWD). The
    // usual Info.plist has a short version string and an identifier that names the vendor; those are taken straight
    // from the file's bytes, and every other case goes the general way.
    std::pair<QString, QString> read(int folderDescriptor, const char *infoPlistPath);

private:
    static QString shared(TextCache &texts, QByteArrayView bytes);
    // The vendor text of an identifier piece that names a vendor by itself; a null text otherwise.
    QString vendorNamedBy(QByteArrayView piece);

    TextCache m_versions;
    TextCache m_vendors;
    QByteArray m_buffer;
};
