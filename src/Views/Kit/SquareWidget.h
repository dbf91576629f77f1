#pragma once

#include <QWidget>

// A widget that asks for exactly `side` by `side` points: tiles, icons, symbols and spinners.
class SquareWidget : public QWidget {
public:
    explicit SquareWidget(int side, QWidget *parent = nullptr) : QWidget(parent), m_side(side) {}

    int side() const { return m_side; }
    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_side;
};
