#pragma once

#include <QStringList>
#include <QWidget>

class Label;
class QToolButton;
class QVBoxLayout;
class ValueRow;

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
    QToolButton *arrow() const { return m_arrow; }
    QWidget *body() const { return m_body; }
    // The labels of the lines, then the "more" label when there is one.
    QList<Label *> lineLabels() const;

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ValueRow *m_header;
    QToolButton *m_arrow;
    QWidget *m_body;
    bool m_expanded = false;
};
