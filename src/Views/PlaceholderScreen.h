#pragma once

#include "Views/Pane.h"
#include "Views/Screen.h"

class ContentUnavailable;
class PluginStore;

// The page of a destination whose screen this version does not have yet: the destination's symbol and name and a
// short notice. For the mode destinations it sets the title the mode screen would (the mode's name).
class PlaceholderScreen : public Screen {
    Q_OBJECT

public:
    PlaceholderScreen(PluginStore &store, Pane pane, QWidget *parent = nullptr);

    std::optional<QString> title() const override;
    const Pane &pane() const { return m_pane; }
    ContentUnavailable *notice() const { return m_notice; }

private:
    void retranslate();

    PluginStore &m_store;
    Pane m_pane;
    ContentUnavailable *m_notice;
};
