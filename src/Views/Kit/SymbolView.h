#pragma once

#include "Views/Kit/Theme.h"

#include <QWidget>

#include <optional>

// One symbol of the registry as a widget, in a system colour, the secondary label colour, or the text colour.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    enum class Tone { text, secondary, accent };

    SymbolView(const QString &symbol, int size, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setTint(std::optional<Theme::SystemColor> tint);
    void setTone(Tone tone);
    // The colour painted now.
    QColor currentColor() const;

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    std::optional<Theme::SystemColor> m_tint;
    Tone m_tone = Tone::text;
};
