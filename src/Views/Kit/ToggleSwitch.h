#pragma once

#include <QAbstractButton>
#include <QPointer>

class QPainter;

// An on/off switch: a pill with a sliding knob, tinted with the accent colour when on. Checkable; `clicked(bool)`
// reports only the user's changes.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The label beside the switch, which names it for screen readers (a container of labels is read in order).
    void setLabel(QWidget *label);
    QWidget *label() const { return m_label; }

    // The switch as it is drawn, into `rect`, for views that draw one per row without a widget.
    static void paint(QPainter &painter, const QRectF &rect, bool on, bool enabled, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_label;
};
