#include "Model/Diagnostics/MacCompare.h"

#include "Model/Types/PluginListFile.h"
#include "Platform/BoundedRead.h"
#include "Platform/TextRules.h"

#include <QJsonObject>

#include <algorithm>

namespace {

QString withoutDisabled(const QString &text)
{
    return text.endsWith(disabledSuffix) ? text.chopped(disabledSuffix.size()) : text;
}

// The last component of a path as the platform gives it: trailing slashes do not count, "/" stays "/".
QString nameInPath(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const QStringView trimmed = QStringView(path).left(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

// By lower-cased text; texts equal after lower-casing by their own text, so the order never depends on hashing.
void sortLowered(QStringList &list)
{
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(list.size());
    for (const QString &text : std::as_const(list))
        keyed.append({text.toLower(), text});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (textLess(a.first, b.first))
            return true;
        if (textLess(b.first, a.first))
            return false;
        return textLess(a.second, b.second);
    });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

} // namespace

std::optional<MacCompare> MacCompare::load(const QString &filePath)
{
    // A file larger than the cap is refused before a byte is read; a FIFO never blocks the caller.
    const std::optional<QByteArray> data = BoundedRead::whole(filePath, maxFileSize);
    if (!data)
        return std::nullopt;
    return fromData(*data, nameInPath(filePath));
}

std::optional<MacCompare> MacCompare::fromData(const QByteArray &data, const QString &fileName)
{
    const std::optional<QJsonArray> elements = PluginListFile::parse(data);
    if (!elements)
        return std::nullopt;
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(elements->size());
    for (const QJsonValue &element : *elements) {
        const QJsonObject object = element.toObject();
        const QJsonValue path = object.value(QLatin1String("path"));
        if (!path.isString())
            continue;
        const QJsonValue version = object.value(QLatin1String("version"));
        pairs.append({nameInPath(withoutDisabled(path.toString())), version.isString() ? version.toString() : QString()});
    }
    return MacCompare{nameFromFileName(fileName), versions(pairs)};
}

QString MacCompare::nameFromFileName(const QString &fileName)
{
    // Only the last extension goes ("Studio v2.1.json" keeps "Studio v2.1"); a leading dot is not one.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString name = dot > 0 ? fileName.left(dot) : fileName;
    return name.remove(QStringLiteral("Velmor - "));
}

QHash<QString, QString> MacCompare::versions(const QList<std::pair<QString, QString>> &pairs)
{
    // Texts that are canonically equal are one text (a name in decomposed form from one computer, composed from
    // the other): both are kept composed.
    QHash<QString, QStringList> grouped;
    for (const auto &[fileName, version] : pairs) {
        QStringList &list = grouped[fileName.normalized(QString::NormalizationForm_C)];
        const QString composed = version.normalized(QString::NormalizationForm_C);
        if (!composed.isEmpty() && !list.contains(composed))
            list.append(composed);
    }
    QHash<QString, QString> result;
    result.reserve(grouped.size());
    for (auto it = grouped.begin(); it != grouped.end(); ++it) {
        QStringList &list = it.value();
        std::stable_sort(list.begin(), list.end(), textLess);
        result.insert(it.key(), list.join(QStringLiteral(" / ")));
    }
    return result;
}

MacCompare::Diff MacCompare::diff(const QList<PluginItem> &items, bool includeAAX) const
{
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(items.size());
    for (const PluginItem &item : items)
        pairs.append({withoutDisabled(nameInPath(item.id)), item.version});
    const QHash<QString, QString> here = versions(pairs);

    QHash<QString, QString> other = there;
    if (!includeAAX) {
        other.removeIf([](const QHash<QString, QString>::iterator &it) {
            return it.key().toLower().endsWith(QLatin1String(".aaxplugin"));
        });
    }

    Diff result;
    for (auto it = here.cbegin(); it != here.cend(); ++it) {
        const auto found = other.constFind(it.key());
        if (found == other.cend()) {
            result.onlyHere.append(it.key());
            continue;
        }
        if (!it.value().isEmpty() && !found.value().isEmpty() && it.value() != found.value())
            result.versionDiff.append(it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" | ")
                                      + found.value());
    }
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        if (!here.contains(it.key()))
            result.onlyThere.append(it.key());
    }
    sortLowered(result.onlyHere);
    sortLowered(result.onlyThere);
    sortLowered(result.versionDiff);
    return result;
}
