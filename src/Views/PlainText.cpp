/*
 * Escapes outside text for Qt: "&" is doubled for titles, and tooltips are HTML-escaped with
 * newlines as <br> inside <qt>.
 */
#include "Views/PlainText.h"

namespace PlainText {

QString forMnemonic(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QString forToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}

void set(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace PlainText
