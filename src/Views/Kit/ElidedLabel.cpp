#include "Views/Kit/ElidedLabel.h"

#include "Views/Kit/PlainText.h"

#include <QAccessible>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <functional>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    refreshToolTip();
    update();
    // The label's name is its text: a screen reader hears the new text as a live region's (a status line's).
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    refreshToolTip();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = qMax(1, lines);
    updateGeometry();
    refreshToolTip();
    update();
}

void ElidedLabel::setStyle(Theme::TextStyle style, QFont::Weight weight)
{
    setFont(Theme::font(style, weight));
    updateGeometry();
}

void ElidedLabel::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

namespace {

// A run of words between two numbers: what it starts and ends with (spaces and signs such as ": ", ", ") stays,
// the words inside give way.
struct WordRun {
    QString head, words, tail;
};

WordRun splitRun(const QString &run)
{
    static const QRegularExpression edges(QStringLiteral("^([\\s\\p{P}]*)(.*?)([\\s\\p{P}]*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = edges.match(run);
    return {match.captured(1), match.captured(2), match.captured(3)};
}

// Cut at the end, a number is never cut: "Plugins: 30…" of "Plugins: 305" reads as another number, and "Plugins: …"
// says nothing. Short of room, the words between the numbers give way, all to the same width, before any number
// does ("Plug…: 305, fi…: 310"). The words after the last number go first, as in any line cut at its end.
QString elidedAtEnd(const QFontMetrics &fm, const QString &text, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // A number that stands as a word of its own ("305", "1,5 GB"), not the digits inside a name or a path.
    static const QRegularExpression number(
        QStringLiteral("(?<![^\\s(\\x{FF08}])\\d+(?:[.,\\x{00A0}\\x{202F}]\\d+)*"
                       "(?=$|[\\s)\\x{FF09}]|[.,;:!?\\x{3002}\\x{3001}\\x{FF1A}](?:$|\\s))"));
    QStringList numbers;
    QList<WordRun> runs;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &match : number.globalMatch(text)) {
        runs.append(splitRun(text.mid(at, match.capturedStart() - at)));
        numbers.append(match.captured());
        at = match.capturedEnd();
    }
    if (numbers.isEmpty())
        return fm.elidedText(text, Qt::ElideRight, width);
    runs.append(splitRun(text.mid(at)));
    const int full = fm.horizontalAdvance(text);
    const auto shownAt = [&](int budget, int lastBudget) {
        QString shown;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const WordRun &run = runs[i];
            const bool last = i == numbers.size();
            if (last && lastBudget == 0)
                return run.words.isEmpty() ? shown + run.head + run.tail : shown + QStringLiteral("…");
            QString words = fm.elidedText(run.words, Qt::ElideRight, last ? lastBudget : budget);
            // A word that gives way leaves its mark: "…: 305", never ": 305".
            if (words.isEmpty() && !run.words.isEmpty())
                words = QStringLiteral("…");
            // A sentence cut short ends with the ellipsis, not with its full stop after it.
            shown += run.head + words + (last && words != run.words ? QString() : run.tail);
            if (!last)
                shown += numbers[i];
        }
        return shown;
    };
    // The widest budget at which the line fits, found by halving; at none, the numbers with their signs alone.
    const auto widest = [&](const std::function<QString(int)> &shown) {
        int low = 0;
        int high = full;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (fm.horizontalAdvance(shown(middle)) <= width)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    const auto lastOnly = [&](int budget) { return shownAt(full, budget); };
    if (const int budget = widest(lastOnly); budget > 0)
        return lastOnly(budget);
    const auto everyRun = [&](int budget) { return shownAt(budget, 0); };
    return everyRun(widest(everyRun));
}

} // namespace

QStringList ElidedLabel::visibleLines(int width) const
{
    const QFontMetrics fm(font());
    QStringList lines;
    if (width <= 0 || m_text.isEmpty())
        return lines;
    // Each paragraph wraps on its own; the last line allowed takes everything left and is elided.
    QString flat = m_text;
    if (m_maxLines == 1) {
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append(m_mode == Qt::ElideRight ? elidedAtEnd(fm, flat, width) : fm.elidedText(flat, m_mode, width));
        return lines;
    }
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            QString rest = m_text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.append(elidedAtEnd(fm, rest, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = qMin(fm.horizontalAdvance(flat), 400);
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(QStringLiteral("…")) * 2;
    // One line cut at its end keeps its numbers: it asks for the room of the numbers with their signs.
    if (m_maxLines == 1 && m_mode == Qt::ElideRight) {
        QString flat = m_text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        width = std::max(width, fm.horizontalAdvance(elidedAtEnd(fm, flat, 0)) + 1);
    }
    return {width, fm.height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    const int lines = qMax<qsizetype>(1, visibleLines(qMax(1, width)).size());
    return lines * fm.lineSpacing() - fm.leading();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_secondary ? Theme::secondaryLabel(palette()) : palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // Given more height than its lines take (a row with taller neighbours), the text sits in the middle, level with
    // the icons and buttons beside it.
    const QStringList lines = visibleLines(width());
    const int used = int(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = std::max(0, (height() - used) / 2);
    for (const QString &line : lines) {
        painter.drawText(QRect(0, y, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshToolTip();
}

void ElidedLabel::refreshToolTip()
{
    const QStringList lines = visibleLines(width());
    QString shown = lines.join(QLatin1Char(' '));
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_elided = !m_text.isEmpty() && (lines.isEmpty() || lines.last().endsWith(QStringLiteral("…"))
                                     || shown.simplified() != flat.simplified());
    setToolTip(m_elided ? PlainText::forToolTip(m_text) : QString());
}
