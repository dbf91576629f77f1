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

// A JSON string as QJsonDocument writes it: quote, backslash and control characters escaped, the rest as UTF-8.
void bisectSessionWriteText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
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
    // Written directly rather than through QJsonDocument, which builds a value per plug-in id and then walks them
    // again: the session is saved on every step, and with tens of thousands of candidates that doubled the step.
    // The same bytes as QJsonDocument's compact form: keys in its sorted order, its escapes, UTF-8.
    QByteArray out;
    qsizetype size = 128 + appID.size() + (foundID ? foundID->size() : 0);
    for (const QStringList *list : {&candidates, &suspects, &keptOff})
        for (const QString &text : *list)
            size += text.size() + 3;
    out.reserve(size);
    bool first = true;
    const auto key = [&](const QString &name) {
        out += first ? "{" : ",";
        first = false;
        bisectSessionWriteText(out, name);
        out += ':';
    };
    const auto texts = [&](const QString &name, const QStringList &list) {
        key(name);
        out += '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ',';
            bisectSessionWriteText(out, list[i]);
        }
        out += ']';
    };
    key(appIDKey);
    bisectSessionWriteText(out, appID);
    texts(candidatesKey, candidates);
    if (foundID) {
        key(foundIDKey);
        bisectSessionWriteText(out, *foundID);
    }
    if (keepCulpritOff) {
        key(keepCulpritOffKey);
        out += *keepCulpritOff ? "true" : "false";
    }
    texts(keptOffKey, keptOff);
    if (restoring) {
        key(restoringKey);
        out += *restoring ? "true" : "false";
    }
    key(roundKey);
    out += QByteArray::number(round);
    texts(suspectsKey, suspects);
    key(totalRoundsKey);
    out += QByteArray::number(totalRounds);
    out += '}';
    return out;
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
