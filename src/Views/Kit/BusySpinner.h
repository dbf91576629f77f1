#pragma once

#include "Views/Kit/SquareWidget.h"

#include <QTimer>

// A small indeterminate progress indicator: an arc turning while the widget is shown.
class BusySpinner : public SquareWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int size = 16, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
