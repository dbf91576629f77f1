#pragma once

#include <QProxyStyle>

// Fusion with the few corrections the dark palette needs. Fusion outlines check boxes and radio buttons with the
// window colour darkened, which on a dark window is all but black: unchecked boxes in tables and forms vanished
// against their rows. Here the outline is drawn from a light tone whenever the palette is dark, and a checked
// button (a segment) is tinted violet so it stands apart from its neighbours in either palette.
class AppStyle : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    // A drop-down draws no outline of its own for the keyboard focus: the ring shows it, and only when the
    // keyboard put it there (a choice made with the mouse leaves no mark).
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // --- Keyboard focus ---------------------------------------------------------------------------------------
    // One mark for every control that has the keyboard: a ring drawn around it (outside its own shape, so an "on"
    // switch or a violet button keeps its colour and the ring still shows), by a focus frame that follows the
    // focus. See installFocusRing().
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    // The frame stands above every widget of its window or scrolled page, so that neither a neighbour painted after
    // the control (a joined segment, the next card) nor a parent as tight as the control (a stack, a grid's edge)
    // covers part of the ring.
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Once, with the application: the frame follows the keyboard focus from control to control. A control focused
    // by the mouse shows no ring, and text fields keep the highlight of their own frame.
    static void installFocusRing();
    // Whether the keyboard of `window` last went where the mouse put it: a control given the keyboard on the
    // person's behalf then (a screen opened by a click) shows no ring either.
    static bool focusByMouse(const QWidget *window);
    static constexpr int focusRingMargin = 3;
    // The ring itself, drawn inside `outer` and `focusRingMargin` wide: the ring along the edge, then a line of the
    // window's colour inside it. Rows, headings and the sidebar's destinations draw it inside their own rectangle.
    static void paintFocusRing(QPainter &painter, const QRectF &outer, qreal radius, const QPalette &palette);

    // --- Button padding ---------------------------------------------------------------------------------------
    // Fusion leaves a push button's text about 6 px from its frame, which read as cramped next to the platform's
    // buttons; every push button gets `pushButtonPadding` beside its text instead, so no screen pads its own.
    // A tool button with its text beside its icon keeps `iconTextGap` between the two.
    static constexpr int pushButtonPadding = 14;
    static constexpr int iconTextGap = 6;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;

    // The focus ring, table headers in the cards' tone, and a tool button's icon and text kept apart.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
