/*
 * Saves the scanned items as an indented JSON array and reads such a list back as staged changes.
 * Export writes each item's id, state, name, format and version through an atomic write. Import
 * keeps only the entries whose path matches a scanned id and whose state differs, merges them into
 * the changes already staged, and reports how many it staged.
 */
#include "Model/Store/PluginStore.h"

#include "Model/Types/PluginListFile.h"
#include "Platform/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void PluginStore::exportState(const QString &filePath)
{
    QJsonArray elements;
    for (const PluginItem &item : std::as_const(m_items)) {
        // The id goes out under "path", which is the key importState matches against scanned ids.
        elements.append(QJsonObject{
            {QStringLiteral("path"), item.id},
            {QStringLiteral("enabled"), item.enabled},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("format"), PluginFormats::rawValue(item.format)},
            {QStringLiteral("version"), item.version},
        });
    }
    const QByteArray data = QJsonDocument(elements).toJson(QJsonDocument::Indented);

    // The file is often the backup of a setup that worked: a failed write must leave the earlier one whole.
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::write(filePath, data)) {
        setStatus(LKey::msgExportErr, {StatusMessage::Reason{failure->error}, filePath}, true);
        return;
    }
    setStatus(LKey::msgExported, {qint64(m_items.size())}, false);
}

void PluginStore::importState(const QString &filePath)
{
    const std::optional<QJsonArray> elements = PluginListFile::read(filePath);
    if (!elements) {
        // When the file cannot be read, nothing is staged and the staged changes stay as they
        // were.
        setStatus(LKey::msgImportErr, {}, true);
        return;
    }

    QHash<QString, const PluginItem *> scanned;
    scanned.reserve(m_items.size());
    for (const PluginItem &item : std::as_const(m_items))
        scanned.insert(item.id, &item);

    // Only ids this scan found can be staged: a list from another machine never brings a path of its own into
    // the renames.
    QHash<QString, bool> pending = m_pending;
    // Counts only the entries that change an item's stage. An imported entry overwrites a change
    // already staged for the same id.
    qint64 staged = 0;
    for (const QJsonValue &element : *elements) {
        const QJsonObject object = element.toObject();
        const QJsonValue path = object.value(QLatin1String("path"));
        const QJsonValue enabled = object.value(QLatin1String("enabled"));
        if (!path.isString() || !enabled.isBool())
            continue;
        const PluginItem *item = scanned.value(path.toString());
        // An entry that matches the current state is skipped, and it does not clear a change
        // already staged for that id.
        if (!item || enabled.toBool() == item->enabled)
            continue;
        pending.insert(item->id, enabled.toBool());
        ++staged;
    }
    setPending(std::move(pending));
    if (staged > 0) {
        setLastError(false);
        setStagingMessage(StatusMessage(LKey::msgImportStaged, {staged}));
    } else
        setStatus(LKey::msgImportNone, {}, false);
}
