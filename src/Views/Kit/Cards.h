#pragma once

#include "Model/Types/PluginModel.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/ModeCardContent.h"
#include "Views/Kit/SquareWidget.h"
#include "Views/Kit/Theme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class FormatTag;
class Label;
class QPushButton;
class QVBoxLayout;
class Workspace;

// A card: its content 14 px in from every edge, on a rounded raised surface that fills the width and height it is
// given, so the cards of one grid row are as tall as the tallest. The content sits at the leading edge, centred
// vertically.
class Card : public CardSurface {
    Q_OBJECT

public:
    explicit Card(QWidget *content = nullptr, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

protected:
    QVBoxLayout *cardLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

// A rounded square in a colour with a gentle gradient, showing a white symbol at half its size.
class SymbolTile : public SquareWidget {
    Q_OBJECT

public:
    SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);
    // A system colour, looked up again for the light or dark palette when painting.
    SymbolTile(const QString &symbol, Theme::SystemColor color, int size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const;
    int tileSize() const { return side(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    std::optional<Theme::SystemColor> m_systemColor;
};

// An image stretched to exactly `size` by `size`.
class AppIconView : public SquareWidget {
    Q_OBJECT

public:
    AppIconView(const QIcon &image, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_image;
};

// A section title with an optional line under it.
class SectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit SectionHeader(const QString &title, const std::optional<QString> &sub = std::nullopt,
                           QWidget *parent = nullptr);
    void setTexts(const QString &title, const std::optional<QString> &sub);
    Label *titleLabel() const { return m_title; }
    Label *subLabel() const { return m_sub; }

private:
    Label *m_title;
    Label *m_sub;
};

// A recommendation: a tile, a title with up to two lines of detail, a figure and a button. It draws no card.
class RecRow : public QWidget {
    Q_OBJECT

public:
    RecRow(QWidget *tile, const QString &title, const QString &detail, const QString &value, const QString &action,
           std::function<void()> onAction, QWidget *parent = nullptr);

    Label *titleLabel() const { return m_title; }
    ElidedLabel *detailLabel() const { return m_detail; }
    Label *valueLabel() const { return m_value; }
    QPushButton *button() const { return m_button; }

private:
    Label *m_title;
    ElidedLabel *m_detail;
    Label *m_value;
    QPushButton *m_button;
};

// The bottom row of a mode card: format badges, then the button at the right, on one line when they fit; otherwise
// the badges on their own line(s) and the button below them at the right edge.
class FitRow : public QWidget {
    Q_OBJECT

public:
    FitRow(const QList<QWidget *> &tags, QWidget *button, QWidget *parent = nullptr);

    bool fitsOnOneLine(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tagsWidth() const;
    // Places the badges in lines no wider than `width`; returns the height they take.
    int placeTags(int width, int top, bool apply) const;
    void arrange();

    QList<QWidget *> m_tags;
    QWidget *m_button;
};

// The card of one mode: icon and state word at the top, the name, a description that wraps and grows the card,
// then the format badges and the card's button. A click anywhere but on the button opens the mode.
class ModeCard : public Card {
    Q_OBJECT

public:
    struct Fields : ModeCardContent {
        QWidget *icon = nullptr;
        std::function<void()> onPrimary;
        std::function<void()> onOpen;
    };

    explicit ModeCard(Fields fields, QWidget *parent = nullptr);

    // Opens the card's mode, as a click on the card does.
    void open();

    Label *titleLabel() const { return m_title; }
    Label *textLabel() const { return m_text; }
    Label *badgeLabel() const { return m_badge; }
    QPushButton *button() const { return m_button; }
    FitRow *bottomRow() const { return m_bottom; }
    const QList<FormatTag *> &tags() const { return m_tags; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Fields m_fields;
    Label *m_title;
    Label *m_text;
    Label *m_badge;
    QPushButton *m_button;
    FitRow *m_bottom;
    QList<FormatTag *> m_tags;
    bool m_pressed = false;
};

// The dashed card that starts a new mode; the whole card is the button.
class NewModeCard : public QAbstractButton {
    Q_OBJECT

public:
    NewModeCard(const QString &title, const QString &hint, std::function<void()> action, QWidget *parent = nullptr);

    Label *titleLabel() const { return m_title; }
    Label *hintLabel() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Label *m_title;
    Label *m_hint;
};

// Icons of applications: a bundle's own icon where this platform can read it, else a generic application icon.
namespace AppIcons {
QIcon forFile(const QString &path);
// The program's own icon: a violet tile with two switches.
QIcon application();
} // namespace AppIcons

// The icon of a mode: its host application's icon when that is installed, else a tile in the mode's colour.
QWidget *modeIcon(const PluginMode &mode, int size, const Workspace &workspace);
// The notation program's icon when it is installed, else an indigo tile.
QWidget *sibeliusIcon(int size, const Workspace &workspace);
