#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: an arc turning while the widget is shown.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int size = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_size;
    int m_angle = 0;
};
