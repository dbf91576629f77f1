#pragma once

#include <QStringList>
#include <QToolButton>
#include <QWidget>

class Label;
class QVBoxLayout;
class ValueRow;

// The arrow that opens and closes a disclosure row; screen readers hear it as expandable, open or closed.
class DisclosureArrow : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    bool m_expanded = false;
};

// A row of a card section that opens to show lines under it: an arrow, a title and a value on top (a click anywhere
// there opens or closes it), the lines below, indented under the title. It starts closed.
class DisclosureRow : public QWidget {
    Q_OBJECT

public:
    // `lines` and `more` are shown as they stand (plain text); an empty `more` adds no last line.
    DisclosureRow(const QString &title, const QString &value, const QStringList &lines, const QString &more,
                  QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    ValueRow *header() const { return m_header; }
    DisclosureArrow *arrow() const { return m_arrow; }
    QWidget *body() const { return m_body; }
    // The labels of the lines, then the "more" label when there is one.
    QList<Label *> lineLabels() const;

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ValueRow *m_header;
    DisclosureArrow *m_arrow;
    QWidget *m_body;
    bool m_expanded = false;
};
