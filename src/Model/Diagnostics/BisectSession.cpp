#include "Model/Diagnostics/BisectSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <bit>

namespace {

const QString appIDKey = QStringLiteral("appID");
const QString candidatesKey = QStringLiteral("candidates");
const QString suspectsKey = QStringLiteral("suspects");
const QString keptOffKey = QStringLiteral("keptOff");
const QString roundKey = QStringLiteral("round");
const QString totalRoundsKey = QStringLiteral("totalRounds");
const QString foundIDKey = QStringLiteral("foundID");
const QString restoringKey = QStringLiteral("restoring");
const QString keepCulpritOffKey = QStringLiteral("keepCulpritOff");

bool readTexts(const QJsonValue &value, QStringList &out)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    out.clear();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return false;
        out.append(element.toString());
    }
    return true;
}

// A whole number that fits 64 bits; 2 and 2.0 both count, 2.5 and 1e300 do not.
bool readInteger(const QJsonValue &value, qint64 &out)
{
    if (!value.isDouble())
        return false;
    const qint64 low = value.toInteger(0);
    const qint64 high = value.toInteger(1);
    if (low != high)
        return false;
    out = low;
    return true;
}

// Absent and null both leave the field absent; a value of another type fails the whole session.
bool readOptionalText(const QJsonValue &value, std::optional<QString> &out)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalBool(const QJsonValue &value, std::optional<bool> &out)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

} // namespace

QSet<QString> BisectSession::offNow() const
{
    if (isRestoring()) {
        if (keepCulpritOff.value_or(false) && foundID)
            return {*foundID};
        return {};
    }
    QSet<QString> off(keptOff.cbegin(), keptOff.cend());
    const qsizetype half = suspects.size() / 2;
    for (qsizetype i = 0; i < half; ++i)
        off.insert(suspects[i]);
    return off;
}

QByteArray BisectSession::toJson() const
{
    QJsonObject object{{appIDKey, appID},
                       {candidatesKey, QJsonArray::fromStringList(candidates)},
                       {suspectsKey, QJsonArray::fromStringList(suspects)},
                       {keptOffKey, QJsonArray::fromStringList(keptOff)},
                       {roundKey, round},
                       {totalRoundsKey, totalRounds}};
    if (foundID)
        object.insert(foundIDKey, *foundID);
    if (restoring)
        object.insert(restoringKey, *restoring);
    if (keepCulpritOff)
        object.insert(keepCulpritOffKey, *keepCulpritOff);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BisectSession> BisectSession::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    BisectSession session;
    const QJsonValue appID = object.value(appIDKey);
    if (!appID.isString())
        return std::nullopt;
    session.appID = appID.toString();
    if (!readTexts(object.value(candidatesKey), session.candidates)
        || !readTexts(object.value(suspectsKey), session.suspects)
        || !readTexts(object.value(keptOffKey), session.keptOff)
        || !readInteger(object.value(roundKey), session.round)
        || !readInteger(object.value(totalRoundsKey), session.totalRounds)
        || !readOptionalText(object.value(foundIDKey), session.foundID)
        || !readOptionalBool(object.value(restoringKey), session.restoring)
        || !readOptionalBool(object.value(keepCulpritOffKey), session.keepCulpritOff))
        return std::nullopt;
    return session;
}

qint64 BisectSession::roundsFor(qsizetype candidateCount)
{
    // ceil(log2(m)) for m >= 2 is the number of bits of m - 1; floating-point log2 is off by one at some powers of two.
    const quint64 m = quint64(std::max<qsizetype>(candidateCount, 2));
    return qint64(std::bit_width(m - 1));
}
