/*
 * Holds a message as a list of parts and writes it out only in text(), which looks up each key and
 * formats its values in the language passed at that moment, so the same message reads anew after a
 * language change. Parts are appended and never merged.
 */
#include "Model/Types/StatusMessage.h"

StatusMessage::StatusMessage(LKey key, std::initializer_list<Value> values)
    : m_parts{Part{key, QList<Value>(values), {}, std::nullopt}}
{
}

StatusMessage StatusMessage::plain(const QString &text)
{
    StatusMessage message;
    // An empty text adds no part, so plain("") is empty and equals a default message.
    if (!text.isEmpty())
        message.m_parts.append(Part{std::nullopt, {}, text, std::nullopt});
    return message;
}

StatusMessage StatusMessage::joint(Joint joint)
{
    StatusMessage message;
    message.m_parts.append(Part{std::nullopt, {}, {}, joint});
    return message;
}

StatusMessage &StatusMessage::operator+=(const StatusMessage &more)
{
    m_parts.append(more.m_parts);
    return *this;
}

QString StatusMessage::text(Lang lang) const
{
    QString text;
    for (const Part &part : m_parts) {
        if (!part.key) {
            text += part.joint ? jointText(*part.joint, lang) : part.plain;
            continue;
        }
        QList<FormatArg> values;
        values.reserve(part.values.size());
        for (const Value &value : part.values) {
            // The errno becomes words here, on each call, in the language asked for.
            if (const Reason *reason = std::get_if<Reason>(&value))
                values.append(systemReason(reason->error, lang));
            else if (const qint64 *number = std::get_if<qint64>(&value))
                values.append(*number);
            else
                values.append(std::get<QString>(value));
        }
        text += formatText(loc(*part.key, lang), values);
    }
    return text;
}
