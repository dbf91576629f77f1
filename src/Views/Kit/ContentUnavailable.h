#pragma once

#include <QWidget>

class Label;
class SymbolView;

// The centred notice a screen shows in place of content it does not have: a large grey symbol, a title and an
// optional explanation.
class ContentUnavailable : public QWidget {
    Q_OBJECT

public:
    ContentUnavailable(const QString &symbol, const QString &title, const QString &text = {},
                       QWidget *parent = nullptr);

    void setContent(const QString &symbol, const QString &title, const QString &text = {});
    QString title() const;
    QString text() const;

private:
    SymbolView *m_symbol;
    Label *m_title;
    Label *m_text;
};
