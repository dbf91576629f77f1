#pragma once

#include "Views/Kit/Theme.h"

#include <QWidget>

// Text that never grows its container: one line elided at the given end, or up to `maxLines` wrapped lines with
// the last one elided. When anything is cut off, the tooltip shows the whole text. Always plain text.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setElideMode(Qt::TextElideMode mode);
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setStyle(Theme::TextStyle style, QFont::Weight weight = QFont::Normal);
    void setSecondary(bool secondary);

    // The lines shown at a width, after wrapping and eliding.
    QStringList visibleLines(int width) const;
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshToolTip();

    QString m_text;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    int m_maxLines = 1;
    bool m_secondary = false;
    bool m_elided = false;
};
