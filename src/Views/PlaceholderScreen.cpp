/*
 * Shows a notice page for a sidebar destination: the pane's symbol, a name and a not-available-yet
 * text. The name comes from title(), which for a mode pane looks the mode up in the store by id.
 * Every store change rewrites the notice and emits chromeChanged.
 */
#include "Views/PlaceholderScreen.h"

#include "Model/PluginStore.h"
#include "Views/ContentUnavailable.h"
#include "Views/ShellTexts.h"
#include "Views/Sidebar.h"

#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(PluginStore &store, Pane pane, QWidget *parent)
    : Screen(parent), m_store(store), m_pane(std::move(pane)), m_notice(new ContentUnavailable({}, {}))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    connect(&m_store, &PluginStore::changed, this, [this] {
        retranslate();
        emit chromeChanged();
    });
    retranslate();
}

std::optional<QString> PlaceholderScreen::title() const
{
    const Lang lang = m_store.lang();
    switch (m_pane.kind) {
    case Pane::Kind::allOn: return loc(LKey::allPluginsOn, lang);
    case Pane::Kind::sibelius: return QStringLiteral("Sibelius");
    case Pane::Kind::mode:
        for (const PluginMode &mode : m_store.modes()) {
            if (mode.id == m_pane.modeId)
                return mode.name;
        }
        // If no mode has the pane's id, the localized modes section name is used.
        return loc(LKey::secModes, lang);
    default: return std::nullopt;
    }
}

void PlaceholderScreen::retranslate()
{
    // Falls back to the pane's shell title, then to an empty name.
    const QString name = title().value_or(m_pane.shellTitle(m_store.lang()).value_or(QString()));
    m_notice->setContent(Sidebar::symbolFor(m_pane), name, ShellTexts::notAvailableYet(m_store.lang()));
}
