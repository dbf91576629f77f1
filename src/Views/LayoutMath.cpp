/*
 * Pure layout arithmetic for card grids and for a pair of content columns. cardGridRows takes its
 * column count from cardGridColumns and each row's height from the tallest measured card.
 * cardGridHeight adds those rows up.
 */
#include "Views/LayoutMath.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace LayoutMath {

int cardGridColumns(double width, double minWidth, double spacing, int count)
{
    if (count <= 0)
        return 1;
    const double step = minWidth + spacing;
    // Negated comparisons also send NaN to one column.
    if (!(step > 0) || !std::isfinite(width))
        return 1;
    // Example: width 700, minWidth 200, spacing 20 gives 720 / 220 = 3.27, so 3 columns, or fewer
    // when count is smaller.
    const double ratio = (width + spacing) / step;
    if (!(ratio >= 1))
        return 1;
    const double fitting = std::trunc(ratio);
    return fitting >= count ? count : qMax(1, int(fitting));
}

GridRows cardGridRows(double width, double minWidth, double spacing, int count,
                      const std::function<double(int, double)> &measure)
{
    GridRows rows;
    rows.cols = cardGridColumns(width, minWidth, spacing, count);
    // Three columns of width 700 with spacing 20 are each (700 - 40) / 3 = 220 wide.
    rows.colWidth = (width - spacing * (rows.cols - 1)) / rows.cols;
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
        const double h = measure(plan.columnWidth);
        // Side by side, the tallest child sets the height; stacked, children of zero height add
        // neither height nor a gap.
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

} // namespace LayoutMath
