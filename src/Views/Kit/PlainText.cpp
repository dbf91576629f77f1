/*
 * Escapes outside text against Qt's mnemonic and rich-text readings, and adds menu entries whose
 * long names are shortened in the middle.
 */
#include "Views/Kit/PlainText.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace PlainText {

QString forMnemonic(const QString &text)
{
    QString escaped = text;
    // "R&B" becomes "R&&B", which Qt shows as "R&B" with no underlined letter.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QString forToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    // HTML escaping leaves newlines alone, and rich text would fold them into spaces.
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}

void set(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace PlainText

namespace PlainText {

QAction *addNameAction(QMenu *menu, const QString &name, int maxWidth)
{
    const QString shown = QFontMetrics(menu->font()).elidedText(name, Qt::ElideMiddle, maxWidth);
    QAction *action = menu->addAction(forMnemonic(shown));
    // The tooltip is set only when the name was shortened.
    if (shown != name) {
        action->setToolTip(forToolTip(name));
        menu->setToolTipsVisible(true);
    }
    return action;
}

} // namespace PlainText
