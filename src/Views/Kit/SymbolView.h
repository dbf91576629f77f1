#pragma once

#include "Views/Kit/SquareWidget.h"
#include "Views/Kit/Theme.h"

#include <optional>

// One symbol of the registry as a widget, in a system colour, the secondary label colour, or the text colour.
class SymbolView : public SquareWidget {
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    std::optional<Theme::SystemColor> m_tint;
    Tone m_tone = Tone::text;
};
