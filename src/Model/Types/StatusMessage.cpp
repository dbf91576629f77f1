#include "Model/Types/StatusMessage.h"

StatusMessage::StatusMessage(LKey key, std::initializer_list<FormatArg> values)
    : m_parts{Part{key, QList<FormatArg>(values), {}}}
{
}

StatusMessage StatusMessage::plain(const QString &text)
{
    StatusMessage message;
    if (!text.isEmpty())
        message.m_parts.append(Part{std::nullopt, {}, text});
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
    for (const Part &part : m_parts)
        text += part.key ? formatText(loc(*part.key, lang), part.values) : part.plain;
    return text;
}
