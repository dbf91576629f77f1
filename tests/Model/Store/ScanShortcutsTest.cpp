// The scan's shortcuts against the plain way, on texts of every length around their limits: Info.plist texts taken
// straight from the file's bytes and shared through a cache of short texts held as two numbers, and the item order
// settled on the first sixteen bytes of each lower-cased name.
#include "Model/Types/Vendor.h"
#include "Platform/PropertyList.h"
#include "Platform/TextRules.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const qsizetype boundaryLengths[] = {0, 1, 14, 15, 16, 17, 63, 64, 65, 1000, 100000};

// A random text of `length` UTF-16 units. Non-ASCII texts mix in letters whose case mapping changes their length,
// a combining accent and letters above U+FFFF; none holds a NUL, a control character or a dot.
QString randomText(std::mt19937 &random, qsizetype length, bool ascii)
{
    static const QString others = QString::fromUtf8("\xc3\xa9\xc3\x89\xc3\x9f\xc4\xb0\xcc\x81\xe2\x93\x90\xe6\x97\xa5");
    static const QString astral = QString::fromUtf8("\xf0\x9d\x94\xb8");
    QString text;
    while (text.size() < length) {
        const quint32 pick = random() % 6;
        if (!ascii && pick == 0 && text.size() + 2 <= length) {
            text.append(astral);
        } else if (!ascii && pick == 1) {
            text.append(others[qsizetype(random() % quint32(others.size()))]);
        } else {
            const char16_t c = char16_t(0x20 + random() % 0x5F);
            text.append(QChar(c == u'.' ? u'-' : c));
        }
    }
    return text;
}

// The first `n` units of a text, one fewer when the cut would split a surrogate pair: file names hold whole
// characters.
QString leftWhole(const QString &text, qsizetype n)
{
    n = std::min(n, text.size());
    return n > 0 && text[n - 1].isHighSurrogate() ? text.left(n - 1) : text.left(n);
}

// What the plain reader (libplist through PropertyList) and the vendor rules make of a bundle's Info.plist.
std::pair<QString, QString> plainInfo(const QString &bundlePath)
{
    const auto info = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return {};
    const auto text = [&info](const char *key) -> std::optional<QString> {
        const QVariant value = info->value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    return {Vendor::raw(*info), text("CFBundleShortVersionString").value_or(text("CFBundleVersion").value_or(QString()))};
}

// Identifier pieces and versions of each length, XML and binary, and texts that share all but their last unit or
// their length, so that a cache that confused two short texts would hand one bundle another's text.
TEST(ScanShortcuts, VendorAndVersionAgreeWithThePlainReader)
{
    StoreFixture fixture;
    const QString folder = fixture.tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    std::mt19937 random(11);
    int count = 0;
    const auto add = [&](const QString &identifier, const QString &version, bool binary) {
        const QString path = folder + QStringLiteral("/B") + QString::number(count++) + QStringLiteral(".vst3");
        ASSERT_TRUE(SampleLibrary::writeBundle(path, identifier, version, QStringLiteral("(c) 2020 Holder"), binary));
    };
    for (const qsizetype length : boundaryLengths) {
        for (const bool ascii : {true, false}) {
            for (const bool binary : {false, true}) {
                const QString piece = randomText(random, length, ascii);
                const QString version = randomText(random, length, ascii);
                add(QStringLiteral("com.") + piece + QStringLiteral(".x"), version, binary);
                // The same piece and version again, then each with one unit more or changed at the end.
                add(QStringLiteral("com.") + piece + QStringLiteral(".y"), version, binary);
                add(QStringLiteral("com.") + piece + QStringLiteral("z.x"), version + QLatin1Char('z'), binary);
                if (length > 0) {
                    const QString changed = leftWhole(piece, piece.size() - 1)
                                            + QLatin1Char(piece.endsWith(QLatin1Char('q')) ? 'r' : 'q');
                    add(QStringLiteral("com.") + changed + QStringLiteral(".x"), leftWhole(version, version.size() - 1), binary);
                }
            }
        }
    }
    // Wanted texts written empty, and a version that is not text.
    const auto raw = [&](const QByteArray &entries) {
        const QString path = FixtureTree::bare(folder + QStringLiteral("/R") + QString::number(count++) + ".vst3");
        QFile file(path + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries
                   + "</dict>\n</plist>\n");
    };
    raw("<key>CFBundleShortVersionString</key><string/><key>CFBundleIdentifier</key><string>com.acme.x</string>");
    raw("<key>CFBundleShortVersionString</key><string></string><key>CFBundleIdentifier</key><string>acme</string>");
    raw("<key>CFBundleShortVersionString</key><string>1</string><key>CFBundleIdentifier</key><string/>");
    raw("<key>CFBundleShortVersionString</key><integer>1</integer><key>CFBundleVersion</key><string>2</string>"
        "<key>CFBundleIdentifier</key><string>com.acme.x</string>");

    const QList<PluginItem> items = LibraryWalk::walk({folder}, true).items;
    ASSERT_EQ(items.size(), count);
    for (const PluginItem &item : items) {
        SCOPED_TRACE(item.name.toStdString());
        const auto [vendor, version] = plainInfo(item.currentPath);
        EXPECT_EQ(item.vendor, vendor);
        EXPECT_EQ(item.version, version);
    }
}

// The order of a stable sort by lower-cased name in scalar order, then by the format's text.
QList<PluginItem> plainOrder(QList<PluginItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const PluginItem &a, const PluginItem &b) {
        const QString left = a.name.toLower();
        const QString right = b.name.toLower();
        if (scalarLess(left, right) || scalarLess(right, left))
            return scalarLess(left, right);
        return scalarLess(PluginFormats::rawValue(a.format), PluginFormats::rawValue(b.format));
    });
    return items;
}

// Names of each length that share their first 16 bytes or all but their last unit, differ in case only, or are a
// prefix of one another; sorted as found, in another order, and with equal names in several formats.
TEST(ScanShortcuts, ItemOrderAgreesWithAPlainStableSort)
{
    std::mt19937 random(5);
    QList<PluginItem> items;
    const auto add = [&items](const QString &name, PluginFormat format) {
        PluginItem item;
        item.name = name;
        item.format = format;
        item.id = QString::number(items.size());
        items.append(item);
    };
    const auto anyFormat = [&random] {
        return PluginFormats::allCases[random() % PluginFormats::allCases.size()];
    };
    for (const qsizetype length : boundaryLengths) {
        for (const bool ascii : {true, false}) {
            const QString name = randomText(random, length, ascii);
            add(name, anyFormat());
            add(name.toUpper(), anyFormat());
            add(name, anyFormat());
            add(name + QLatin1Char('a'), anyFormat());
            add(name + QLatin1Char('A'), anyFormat());
            add(leftWhole(name, name.size() - 1), anyFormat());
            if (length > 0) {
                QString changed = name;
                changed.back() = QChar(char16_t(changed.back().unicode() ^ 1));
                add(changed, anyFormat());
                // Shares only the first sixteen units.
                add(leftWhole(name, 16) + randomText(random, length - std::min<qsizetype>(length, 16), ascii), anyFormat());
            }
        }
    }
    for (const PluginFormat format : PluginFormats::allCases)
        add(QStringLiteral("Same"), format);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            std::reverse(items.begin(), items.end());
        if (round == 2)
            std::shuffle(items.begin(), items.end(), random);
        QList<PluginItem> sorted = items;
        LibraryWalk::sortItems(sorted);
        const QList<PluginItem> expected = plainOrder(items);
        ASSERT_EQ(sorted.size(), expected.size());
        for (qsizetype i = 0; i < sorted.size(); ++i)
            ASSERT_EQ(sorted[i].id, expected[i].id) << "position " << i;
    }
}

} // namespace
