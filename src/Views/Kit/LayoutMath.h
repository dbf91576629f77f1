#pragma once

#include <QList>

#include <functional>

// The arithmetic of the two custom layouts, apart from any widget so that it can be checked against worked values.
namespace LayoutMath {

// Two columns from this width on; one below it.
inline constexpr double columnsBreakpoint = 1100;

struct GridRows {
    int cols = 1;
    double colWidth = 0;
    QList<double> heights; // row heights, top to bottom
};

// Columns of a card grid: as many as fit a further `minWidth` plus one `spacing`, never more than there are cards
// and never fewer than one (also for widths below `minWidth`, and for inputs with no sensible count).
int cardGridColumns(double width, double minWidth, double spacing, int count);
// `measure(index, width)` is a card's height at a width.
GridRows cardGridRows(double width, double minWidth, double spacing, int count,
                      const std::function<double(int, double)> &measure);
// The rows' heights plus the spacing between them; 0 without rows.
double cardGridHeight(const GridRows &rows, double spacing);

struct ColumnsPlan {
    bool sideBySide = false;
    double columnWidth = 0; // side by side: each column; stacked: the full width
};
ColumnsPlan columnsPlan(double width, double spacing);
// Side by side: the tallest child; stacked: the heights of the children that have one, plus the spacing between them.
double columnsHeight(double width, double spacing, const QList<std::function<double(double)>> &children);

// One item of a row that gives way when short of room: it wants `preferred`, can make do with `floor` in the first
// round and with `minimum` in the second; within a round, lower ranks give way first. A negative rank never gives
// way below `preferred` unless nothing else is left. `fills` items take what room is left over, also what a
// snapping item leaves when it drops to its target at once.
struct GiveWayItem {
    int preferred = 0;
    int floor = 0;
    int minimum = 0;
    int rank = -1;
    bool fills = false;
    bool snaps = false; // once it gives way, straight down to its target (a control that changes form)
};
// The widths of the items in `available` px, `spacing` apart. When even the minimums do not fit, every item gets
// its minimum and the row runs over.
QList<int> giveWay(int available, int spacing, const QList<GiveWayItem> &items);

} // namespace LayoutMath
