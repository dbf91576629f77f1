/*
 * Reads the chosen interface language straight from the settings file, refusing an oversized file
 * and falling back to English, and opens a warning box in that language that nobody waits on.
 */
#include "Views/Window/NotAnsweringAlert.h"

#include "Platform/BoundedRead.h"
#include "Views/Kit/ShellTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

namespace NotAnsweringAlert {

Lang settingsLanguage(const QString &settingsFile)
{
    // The settings may hold the sizes of every plug-in; a file beyond any real one is not read at all.
    constexpr qsizetype settingsLimit = qsizetype(256) << 20;
    const auto text = BoundedRead::whole(settingsFile, settingsLimit);
    // No text back, whether the file is missing, unreadable or over the limit, gives English
    // without parsing anything.
    if (!text)
        return Lang::en;
    // Text that is not a JSON object yields an empty object here, so its "lang" value is not a
    // string; any code that fromCode turns down ends in English through value_or.
    const QJsonValue code = QJsonDocument::fromJson(*text).object().value(QStringLiteral("lang"));
    return Langs::fromCode(code.toString()).value_or(Lang::en);
}

QMessageBox *open(Lang lang)
{
    auto *box = new QMessageBox;
    // The box frees itself when dismissed, so the pointer returned below must not be used after it
    // closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Velmor"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(ShellTexts::notAnswering(lang));
    box->setInformativeText(ShellTexts::notAnsweringHint(lang));
    box->setAccessibleName(ShellTexts::notAnswering(lang));
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    // open() returns at once instead of running a nested loop as exec() would.
    box->open();
    return box;
}

} // namespace NotAnsweringAlert
