/*
 * Builds a centred notice: a symbol in secondary tone, a semibold wrapped title and an optional
 * wrapped explanation, stacked between two equal stretches so the group sits in the middle of
 * whatever height it gets. The constructor creates empty labels and then fills them through
 * setContent, the same path later updates take, so the explanation's visibility is decided in one
 * place.
 */
#include "Views/Kit/ContentUnavailable.h"

#include "Views/Kit/Label.h"
#include "Views/Kit/SymbolView.h"

#include <QVBoxLayout>

ContentUnavailable::ContentUnavailable(const QString &symbol, const QString &title, const QString &text,
                                       QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(symbol, 44, this)),
      m_title(new Label({}, Theme::TextStyle::title2, this)), m_text(new Label({}, Theme::TextStyle::callout, this))
{
    m_symbol->setTone(SymbolView::Tone::secondary);
    m_title->setStyle(Theme::TextStyle::title2, QFont::DemiBold);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_text->setTone(Label::Tone::secondary);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addStretch(1);
    // Going through setContent here means a constructor given an empty text already hides the
    // explanation.
    setContent(symbol, title, text);
}

void ContentUnavailable::setContent(const QString &symbol, const QString &title, const QString &text)
{
    m_symbol->setSymbol(symbol);
    m_title->setText(title);
    m_text->setText(text);
    // A hidden label takes no room in the layout, so an empty explanation leaves no gap or extra
    // spacing under the title.
    m_text->setVisible(!text.isEmpty());
}

QString ContentUnavailable::title() const
{
    return m_title->text();
}

QString ContentUnavailable::text() const
{
    return m_text->text();
}
