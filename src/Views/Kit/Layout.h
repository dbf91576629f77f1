#pragma once

#include "Platform/OncePerPass.h"

#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QWidget>

class Label;
class QHBoxLayout;
class QVBoxLayout;
class ToggleSwitch;

// Measures a layout item the way the custom layouts do: its height for a width when it has one, else its preferred
// height, never below its minimum; hidden items measure 0.
int measureItem(QLayoutItem *item, int width);

// A layout that keeps its items in a list, in the order added, and places them by its height for a width. It
// owns the items and deletes them with itself.
class ItemListLayout : public QLayout {
    Q_OBJECT

public:
    explicit ItemListLayout(QWidget *parent, int spacing);
    ~ItemListLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

protected:
    QList<QLayoutItem *> m_items;
};

// Two columns side by side from 1100 px of width on, one above the other below that. A child of no height takes
// no room and adds no gap. With `equalHeights`, side-by-side children are given the full height.
class ColumnsLayout : public ItemListLayout {
    Q_OBJECT

public:
    explicit ColumnsLayout(QWidget *parent = nullptr, int spacing = 16, bool equalHeights = false);

    void setEqualHeights(bool equal) { m_equalHeights = equal; invalidate(); }
    bool equalHeights() const { return m_equalHeights; }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    bool m_equalHeights;
};

// Cards in rows of equal-width columns: as many columns as fit `minWidth`, each row as tall as its tallest card and
// every card of a row given that height.
class CardGridLayout : public ItemListLayout {
    Q_OBJECT

public:
    explicit CardGridLayout(QWidget *parent = nullptr, int minWidth = 210, int spacing = 12);

    int minCardWidth() const { return m_minWidth; }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> visibleItems() const;

    int m_minWidth;
};

// Keeps the control that has the keyboard in view: when a key or the program gives a control inside a scroll area
// the keyboard (Tab, Shift+Tab, a shortcut, focus handed back after a rebuild or a dialog), every scroll area around it
// scrolls at once to show it with its focus ring, also when the keyboard came from outside the area. A click gives
// the keyboard to what the person sees already, and a window coming to the front leaves its pages where they were.
// Once, with the application.
void keepFocusInView();

// A scrolling page: a column of sections, `spacing` apart, `padding` from every edge, at the full width.
class Page : public QScrollArea {
    Q_OBJECT

public:
    explicit Page(QWidget *parent = nullptr, int spacing = 24, int padding = 24);

    void addWidget(QWidget *widget);
    // Removes and deletes every section.
    void clear();
    // Replaces every section at once: the new ones are laid out before they show, so the next frame shows the
    // whole new page rather than one that is still being laid out.
    void setSections(const QList<QWidget *> &sections);
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
    QVBoxLayout *m_layout;
};

// Two sides, `left` and `right`, each a column of widgets `spacing` apart; see ColumnsLayout.
class Columns : public QWidget {
    Q_OBJECT

public:
    explicit Columns(int spacing = 16, bool equalHeights = false, QWidget *parent = nullptr);

    QVBoxLayout *left() const { return m_left; }
    QVBoxLayout *right() const { return m_right; }
    ColumnsLayout *columnsLayout() const { return m_layout; }

private:
    ColumnsLayout *m_layout;
    QVBoxLayout *m_left;
    QVBoxLayout *m_right;
};

// A widget whose children are laid out by a CardGridLayout.
class CardGrid : public QWidget {
    Q_OBJECT

public:
    explicit CardGrid(int minWidth, int spacing = 12, QWidget *parent = nullptr);

    void addCard(QWidget *card);
    void clear();
    CardGridLayout *gridLayout() const { return m_layout; }

private:
    CardGridLayout *m_layout;
};

// Paints the rounded, slightly raised surface shared by cards and card sections.
class CardSurface : public QWidget {
    Q_OBJECT

public:
    explicit CardSurface(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A titled group of rows on one card, with an optional footer; an empty title or footer is not shown. Dividers
// follow the rows: a hidden row leaves no divider behind. They are brought up to date once per pass of the event
// loop (before the pass paints), however many rows were added, shown or hidden in it.
class CardSection : public QWidget {
    Q_OBJECT

public:
    explicit CardSection(const QString &title = {}, const QString &footer = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setFooter(const QString &footer);
    void addRow(QWidget *row);
    // A divider, then the row; for every row but the first.
    void addRowWithDivider(QWidget *row);
    QVBoxLayout *rows() const { return m_rows; }
    Label *titleLabel() const { return m_title; }
    Label *footerLabel() const { return m_footer; }
    CardSurface *card() const { return m_card; }
    // How often the dividers were brought up to date, for the tests.
    int dividerPasses() const { return m_dividerPasses; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A divider shows only between two shown rows: hiding a row takes its divider along.
    void refreshDividers();
    void showWithCard(QWidget *widget);

    Label *m_title;
    CardSurface *m_card;
    QVBoxLayout *m_rows;
    Label *m_footer;
    int m_dividerPasses = 0;
    // Each row added, shown or hidden would otherwise walk every row again: a long list grew in square time.
    OncePerPass m_dividerPass{this, [this] { refreshDividers(); }};
};

// One row of a card section: a horizontal line of widgets, at least 24 px tall, 6 px above and below.
class CardRow : public QWidget {
    Q_OBJECT

public:
    explicit CardRow(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row;
};

// A label at the left and a value in the secondary tone at the right.
class ValueRow : public CardRow {
    Q_OBJECT

public:
    ValueRow(const QString &label, QWidget *value, QWidget *parent = nullptr);
    ValueRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    Label *label() const { return m_label; }
    QWidget *value() const { return m_value; }

private:
    Label *m_label;
    QWidget *m_value;
};

// A label at the left and a switch at the right; the switch's `clicked(bool)` is the user's change.
class SwitchRow : public CardRow {
    Q_OBJECT

public:
    SwitchRow(QWidget *label, bool on, QWidget *parent = nullptr);
    ToggleSwitch *toggle() const { return m_switch; }

private:
    ToggleSwitch *m_switch;
};

// The hairline between two rows of a card section.
class RowDivider : public QWidget {
    Q_OBJECT

public:
    explicit RowDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
