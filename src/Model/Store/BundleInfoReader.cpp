/*
 * Reads a bundle's Info.plist into a (vendor, version) pair and shares repeated texts through two
 * caches. read() first looks up the short version and the identifier directly in the file's bytes.
 * When both are present, are not big-endian UTF-16, and the identifier's piece names a vendor,
 * those texts are returned. Otherwise bundleInfo() reads five keys and derives the vendor through
 * Vendor::raw.
 */
#include "Model/Store/BundleInfoReader.h"

#include "Model/Types/Vendor.h"
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"
#include "Platform/RawFileSystem.h"

#include <array>
#include <optional>

namespace {

const QByteArrayView infoKeys[] = {"CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier",
                                   "NSHumanReadableCopyright", "CFBundleGetInfoString"};

// (vendor, version) of an Info.plist's bytes; both empty when they are not a readable property list.
std::pair<QString, QString> bundleInfo(QByteArrayView plist)
{
    std::array<std::optional<QString>, std::size(infoKeys)> values;
    if (!PlistStrings::read(plist, infoKeys, values))
        return {};
    // The short version wins, then CFBundleVersion, and otherwise the version is empty.
    QString version = values[0] ? *values[0] : values[1].value_or(QString());
    const Vendor::InfoTexts texts{values[2].value_or(QString()), values[3].value_or(QString()),
                                  values[4].value_or(QString())};
    return {Vendor::raw(texts), std::move(version)};
}

} // namespace

std::pair<QString, QString> BundleInfoReader::read(int folderDescriptor, const char *infoPlistPath)
{
    if (!RawFileSystem::readFileAt(folderDescriptor, infoPlistPath, m_buffer, PropertyList::maxFileSize))
        return {};
    static const QByteArrayView quickKeys[] = {"CFBundleShortVersionString", "CFBundleIdentifier"};
    std::array<std::optional<PlistStrings::TextView>, std::size(quickKeys)> views;
    // The direct path needs both keys present and neither in big-endian UTF-16.
    if (PlistStrings::readDirectly(m_buffer, quickKeys, views) && views[0] && views[1]
        && !views[0]->utf16BigEndian && !views[1]->utf16BigEndian) {
        // A null vendor sends the bundle down the general path.
        if (QString vendor = vendorNamedBy(Vendor::identifierPiece(views[1]->bytes)); !vendor.isNull())
            return {std::move(vendor), shared(m_versions, views[0]->bytes)};
    }
    return bundleInfo(m_buffer);
}

QString BundleInfoReader::shared(TextCache &texts, QByteArrayView bytes)
{
    if (const QString *found = texts.find(bytes))
        return *found;
    return texts.insert(bytes, QString::fromUtf8(bytes));
}

QString BundleInfoReader::vendorNamedBy(QByteArrayView piece)
{
    if (const QString *found = m_vendors.find(piece))
        return *found;
    QString text = QString::fromUtf8(piece);
    // A piece naming no vendor is not cached, so it is checked again the next time it appears.
    if (text.isEmpty() || !Vendor::hasDisplayName(text))
        return {};
    return m_vendors.insert(piece, std::move(text));
}
