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

    // --- Button padding ---------------------------------------------------------------------------------------
    // Fusion leaves a push button's text about 6 px from its frame, which read as cramped next to the platform's
    // buttons; every push button gets `pushButtonPadding` beside its text instead, so no screen pads its own.
    // A tool button with its text beside its icon keeps `iconTextGap` between the two.
    static constexpr int pushButtonPadding = 14;
    static constexpr int iconTextGap = 6;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
