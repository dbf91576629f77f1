#pragma once

#include "Localization.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <variant>

// What the status line says, kept as text keys with their values rather than as finished text, so that it reads in
// the language of the moment it is shown: a message written before the language changed follows the change like
// every other text. A message is a sequence of parts, each a key with its values or a plain text (a name, a
// separator, words from outside) that reads the same in every language.
class StatusMessage {
public:
    // A value that reads as the system's reason for the errno, in the language of the moment (see systemReason).
    struct Reason {
        int error = 0;
        friend bool operator==(const Reason &, const Reason &) = default;
    };
    using Value = std::variant<qint64, QString, Reason>;

    StatusMessage() = default;
    // The key's text with `values` filling its "%d" and "%@" in order.
    StatusMessage(LKey key, std::initializer_list<Value> values = {});
    // A text without a key, shown as it stands.
    static StatusMessage plain(const QString &text);
    // The mark that joins two parts, as the language of the moment writes it.
    static StatusMessage joint(Joint joint);

    // This message with `more` after it; the parts meet as they are, so a separator is a plain part of its own.
    StatusMessage &operator+=(const StatusMessage &more);
    friend StatusMessage operator+(StatusMessage message, const StatusMessage &more)
    {
        message += more;
        return message;
    }

    QString text(Lang lang) const;
    bool isEmpty() const { return m_parts.isEmpty(); }

    friend bool operator==(const StatusMessage &, const StatusMessage &) = default;

private:
    struct Part {
        std::optional<LKey> key; // none: `joint`, else `plain`, is the text
        QList<Value> values;
        QString plain;
        std::optional<Joint> joint;
        friend bool operator==(const Part &, const Part &) = default;
    };
    QList<Part> m_parts;
};
