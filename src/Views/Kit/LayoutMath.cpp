/*
 * Computes, apart from any widget, the sizes used by the column layout, the card grid and rows
 * that give way when short of room. Callers pass measuring functions for item heights and get back
 * counts, widths and heights. cardGridRows builds on cardGridColumns, cardGridHeight sums its
 * rows, and columnsHeight builds on columnsPlan.
 */
#include "Views/Kit/LayoutMath.h"

#include <QtGlobal>

#include <algorithm>

#include <cmath>
#include <limits>

namespace LayoutMath {

int cardGridColumns(double width, double minWidth, double spacing, int count)
{
    if (count <= 0)
        return 1;
    const double step = minWidth + spacing;
    // A zero, negative or NaN step, or a NaN or infinite width, yields one column; the negated
    // comparison is what catches NaN.
    if (!(step > 0) || !std::isfinite(width))
        return 1;
    // Adding one spacing to the width makes n columns cost exactly n steps: width 700, minWidth
    // 210, spacing 12 gives 712 / 222 ≈ 3.2, so 3 columns.
    const double ratio = (width + spacing) / step;
    if (!(ratio >= 1))
        return 1;
    const double fitting = std::trunc(ratio);
    // With 5 cards the 3 fitting columns stay 3; with 2 cards they drop to 2.
    return fitting >= count ? count : qMax(1, int(fitting));
}

GridRows cardGridRows(double width, double minWidth, double spacing, int count,
                      const std::function<double(int, double)> &measure)
{
    GridRows rows;
    rows.cols = cardGridColumns(width, minWidth, spacing, count);
    // Spacing lies only between columns: 700 px in 3 columns at 12 gives (700 − 24) / 3 ≈ 225.3 px
    // each.
    rows.colWidth = (width - spacing * (rows.cols - 1)) / rows.cols;
    // Each row takes the next `cols` indices; a short last row is still as tall as its tallest
    // card.
    for (int start = 0; start < count; start += rows.cols) {
        double tallest = 0;
        for (int i = start; i < qMin(count, start + rows.cols); ++i)
            tallest = qMax(tallest, measure(i, rows.colWidth));
        rows.heights.append(tallest);
    }
    return rows;
}

double cardGridHeight(const GridRows &rows, double spacing)
{
    if (rows.heights.isEmpty())
        return 0;
    double sum = 0;
    for (double h : rows.heights)
        sum += h;
    // n rows have n − 1 gaps: heights 100 and 80 at spacing 12 give 192.
    return sum + spacing * (rows.heights.size() - 1);
}

ColumnsPlan columnsPlan(double width, double spacing)
{
    if (width >= columnsBreakpoint)
        return {true, (width - spacing) * 0.5};
    return {false, width};
}

double columnsHeight(double width, double spacing, const QList<std::function<double(double)>> &children)
{
    const ColumnsPlan plan = columnsPlan(width, spacing);
    double height = 0;
    int present = 0;
    for (const auto &measure : children) {
        // Stacked children are measured at the plan's column width too, which is then the full
        // width.
        const double h = measure(plan.columnWidth);
        if (plan.sideBySide) {
            height = qMax(height, h);
        } else if (h > 0) {
            height += h;
            ++present;
        }
    }
    if (!plan.sideBySide && present > 1)
        height += spacing * (present - 1);
    return height;
}

QList<int> giveWay(int available, int spacing, const QList<GiveWayItem> &items)
{
    QList<int> widths;
    int total = items.isEmpty() ? 0 : spacing * int(items.size() - 1);
    int maxRank = -1;
    for (const GiveWayItem &item : items) {
        widths.append(item.preferred);
        total += item.preferred;
        maxRank = std::max(maxRank, item.rank);
    }
    // Round one down to the floors, round two down to the minimums; ranks in order within each, and at last the
    // items that never give way of their own accord.
    for (int round = 0; round < 2 && total > available; ++round) {
        for (int rank = 0; rank <= maxRank + 1 && total > available; ++rank) {
            for (qsizetype i = 0; i < items.size() && total > available; ++i) {
                const GiveWayItem &item = items[i];
                // A negative rank sorts after every real rank, so such items give way last in each
                // round.
                const int itemRank = item.rank < 0 ? maxRank + 1 : item.rank;
                if (itemRank != rank)
                    continue;
                const int target = round == 0 ? std::max(item.floor, item.minimum) : item.minimum;
                // Preferred 200, target 120, overflow 30: a non-snapping item cuts to 170; a
                // snapping one drops to 120 and leaves 50 px for the fillers.
                const int cut = item.snaps ? widths[i] - target : std::min(widths[i] - target, total - available);
                if (cut > 0) {
                    widths[i] -= cut;
                    total -= cut;
                }
            }
        }
    }
    if (total < available) {
        int fillers = 0;
        for (const GiveWayItem &item : items)
            fillers += item.fills ? 1 : 0;
        int spare = available - total;
        for (qsizetype i = 0; i < items.size() && fillers > 0; ++i) {
            if (!items[i].fills)
                continue;
            // The remainder goes to later fillers: 10 px over 3 fillers gives 3, 3 and 4.
            const int share = spare / fillers--;
            widths[i] += share;
            spare -= share;
        }
    }
    return widths;
}

} // namespace LayoutMath
