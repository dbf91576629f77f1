#pragma once

#include "Views/Kit/Theme.h"

#include <QLabel>

#include <optional>

// A label for every text of the interface: always plain text, never selectable (so clicks reach the card beneath),
// in a text style and a tone that follow the light or dark palette in force.
class Label : public QLabel {
    Q_OBJECT

public:
    enum class Tone { primary, secondary, tinted };

    explicit Label(const QString &text = {}, Theme::TextStyle style = Theme::TextStyle::body,
                   QWidget *parent = nullptr);

    void setStyle(Theme::TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setTone(Tone tone);
    // A system colour, looked up again when the palette changes; none returns to the primary tone.
    void setTint(std::optional<Theme::SystemColor> tint);
    Tone tone() const { return m_tone; }
    // The colour the text is painted in now.
    QColor textColor() const;

    // A wrapped label never asks for more width than this for a word it cannot break (a long name without
    // spaces); such a word is wrapped anywhere and its last line elided, with the whole text as the tooltip.
    static constexpr int longWordWidth = 120;
    QSize minimumSizeHint() const override;
    // Whether the text shown is cut short.
    bool isElided() const { return m_elided; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColor();
    void keepLeadingAlignment();
    bool longestWordFits(int width) const;

    Tone m_tone = Tone::primary;
    std::optional<Theme::SystemColor> m_tint;
    bool m_applying = false;
    bool m_elided = false;
    bool m_ownToolTip = false;
};
