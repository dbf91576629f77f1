#pragma once

#include "Model/Types/HostApp.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Screen.h"
#include "Views/Modes/ModeDetailModel.h"
#include "Views/Modes/PluginPickerSheet.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>

#include <optional>

class ContentUnavailable;
class Page;
class PluginStore;
class QMenu;
class QPushButton;
class SwitchRow;

// The screen of one mode: All Plugins On, Sibelius mode or a saved mode. It says what applying the mode does,
// applies it alone or followed by opening its host, and, for Sibelius and saved modes, shows the formats it acts on
// and its members with their editor; saved modes are renamed and deleted from its "More" menu. Every dialog opens
// without blocking. After a delete it emits modeDeleted() and the window goes elsewhere.
class ModeDetailView : public Screen {
    Q_OBJECT

public:
    ModeDetailView(PluginStore &store, ModeKind kind, QWidget *parent = nullptr);
    ~ModeDetailView() override;

    const ModeKind &kind() const { return m_kind; }
    std::optional<QString> title() const override;
    ToolbarItems toolbarItems() override;

    // The actions behind the controls.
    void apply();
    void applyAndOpen();
    void switchFormat(PluginFormat format, bool on);
    void editPlugins();
    void beginRename();
    void commitRename(const QString &name);
    void beginDelete();
    void confirmDelete();

    // What is on screen now, for the window and for tests.
    std::optional<PluginMode> mode() const { return m_mode; }
    bool showsPlaceholder() const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *applyAndOpenButton() const { return m_applyAndOpen; }
    QPushButton *editPluginsButton() const { return m_editPlugins; }
    const QList<SwitchRow *> &formatRows() const { return m_formatRows; }
    QToolButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_moreMenu; }
    QMessageBox *quitAlert() const { return m_quitAlert; }
    QDialog *renameDialog() const { return m_renameDialog; }
    QLineEdit *renameField() const { return m_renameField; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    PluginPickerSheet *editSheet() const { return m_editSheet; }
    Page *page() const { return m_page; }
    int rebuildCount() const { return m_rebuildCount; }
    // Every text the page shows now, in order.
    QStringList visibleTexts() const;

signals:
    void modeDeleted();

private:
    void scheduleRebuild() { m_rebuildPass.request(); }
    void rebuild();
    QWidget *header();
    QWidget *whatItDoesSection();
    QWidget *formatsSection();
    QWidget *membersSection();
    void showQuitAlert(const HostApp &host);

    PluginStore &m_store;
    const ModeKind m_kind;
    std::optional<PluginMode> m_mode;
    std::optional<HostApp> m_host;     // the host "Apply and Open" opens
    std::optional<HostApp> m_modeHost; // a saved mode's installed app
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
    int m_rebuildCount = 0;
    std::optional<QString> m_shownTitle;
    bool m_shownMore = false;

    Page *m_page;
    ContentUnavailable *m_placeholder;
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyAndOpen = nullptr;
    QPushButton *m_editPlugins = nullptr;
    QList<SwitchRow *> m_formatRows;
    QPointer<QToolButton> m_more; // handed to the toolbar, deleted with the screen
    QMenu *m_moreMenu = nullptr;
    QPointer<QMessageBox> m_quitAlert;
    QPointer<QDialog> m_renameDialog;
    QPointer<QLineEdit> m_renameField;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<PluginPickerSheet> m_editSheet;
};
