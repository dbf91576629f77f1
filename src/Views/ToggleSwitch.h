#pragma once

#include <QAbstractButton>

// An on/off switch: a pill with a sliding knob, tinted with the accent colour when on. Checkable; `clicked(bool)`
// reports only the user's changes.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
