#pragma once

#include "Localization.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Library/PluginActions.h"
#include "Views/Library/PluginGroup.h"
#include "Views/Library/PluginMeta.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ElidedLabel;
class FormatTag;
class Label;
class Page;
class PluginStore;
class QMenu;
class QPushButton;
class ToggleSwitch;

// The inspector of one product: its name and vendor, a switch per format copy with size and path, the details
// (version, architectures, modification date, modes, the playback-engine note), the Sibelius switch, the Modes
// menu and Show in Finder. The architectures and the date load off the main thread whenever another product is
// shown; a result that arrives for a product no longer shown is dropped.
class GroupInspector : public QWidget {
    Q_OBJECT

public:
    GroupInspector(PluginStore &store, PluginActionServices services, PluginMetaLoader loader,
                   std::function<void(const QSet<QString> &)> onSaveAsMode, QWidget *parent = nullptr);

    // The group as the table's row holds it. Another id starts a new load; the same id only redraws.
    void setGroup(const PluginGroup &group);
    const std::optional<PluginGroup> &group() const { return m_group; }
    // Follows the store (staged changes, sizes, modes, exceptions, busy flag, language).
    void refresh();

    const PluginMeta &meta() const { return m_meta; }
    QString versionText() const;
    QString modesText() const;
    ToggleSwitch *formatSwitch(int i) const { return m_copies.value(i).toggle; }
    ToggleSwitch *sibeliusSwitch() const { return m_sibelius; }
    QPushButton *showInFinderButton() const { return m_finder; }
    QPushButton *modesButton() const { return m_modesButton; }
    // The "Runs on" and "Modified" values shown now.
    QString runsOnText() const;
    QString modifiedText() const;

private:
    struct CopyRow {
        FormatTag *tag = nullptr;
        Label *size = nullptr;
        ElidedLabel *path = nullptr;
        ToggleSwitch *toggle = nullptr;
    };
    void build();
    void startLoad();
    void showMeta();

    PluginStore &m_store;
    PluginActionServices m_services;
    PluginMetaLoader m_loader;
    std::function<void(const QSet<QString> &)> m_onSaveAsMode;
    std::optional<PluginGroup> m_group;
    QStringList m_builtIds;
    Lang m_builtLang = Lang::en;
    PluginMeta m_meta{std::nullopt, QStringLiteral("\u2026")};
    quint64 m_generation = 0;

    Page *m_page;
    Label *m_name = nullptr;
    Label *m_vendor = nullptr;
    QList<CopyRow> m_copies;
    Label *m_version = nullptr;
    Label *m_runsOn = nullptr;
    Label *m_modified = nullptr;
    Label *m_modes = nullptr;
    QWidget *m_playback = nullptr;
    ToggleSwitch *m_sibelius = nullptr;
    QWidget *m_sibeliusRow = nullptr;
    QPushButton *m_modesButton = nullptr;
    QMenu *m_modesMenu = nullptr;
    QPushButton *m_finder = nullptr;
    FocusStandIn m_keyboard{this};
};
