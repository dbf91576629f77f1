#pragma once

#include "Model/Types/PluginModel.h"

#include <QPalette>
#include <QWidget>

class QPainter;
class QStyleOptionViewItem;

// The badge of one plug-in format: its label in the format's colour when on, grey and struck through when off,
// with an orange outline while a change to it is staged. Tables paint it with `paint` (no widget per cell); other
// places use the widget, which always keeps its full size.
class FormatTag : public QWidget {
    Q_OBJECT

public:
    FormatTag(PluginFormat format, bool on, bool pending, QWidget *parent = nullptr);

    PluginFormat format() const { return m_format; }
    bool on() const { return m_on; }
    bool pending() const { return m_pending; }
    void setState(bool on, bool pending);

    // The badge's full size: label, 6 px either side, 2 px above and below.
    static QSize badgeSize(PluginFormat format);
    // Paints the badge with its top-left corner at `topLeft`, in the palette's light or dark colours.
    static void paint(QPainter &painter, const QPoint &topLeft, PluginFormat format, bool on, bool pending,
                      const QPalette &palette);

    // The same in a table's cell: on a selected row the badge sits on a backing of the base colour, so its own
    // colours stay readable on any selection tint.
    static void paintInCell(QPainter &painter, const QPoint &topLeft, PluginFormat format, bool on, bool pending,
                            const QStyleOptionViewItem &option);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PluginFormat m_format;
    bool m_on;
    bool m_pending;
};
