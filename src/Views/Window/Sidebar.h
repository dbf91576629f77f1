#pragma once

#include "Platform/OncePerPass.h"
#include "Views/Kit/Pane.h"

#include <QListView>

#include <optional>

class PluginStore;
class QStandardItem;
class QStandardItemModel;

// The main window's list of destinations in three sections (Library, Modes, Tools), with counts as badges and a
// New Mode button among the modes. It is rebuilt from the store once per pass of the event loop; a rebuild keeps
// the selection as it was and never reports it as the user's choice.
class Sidebar : public QListView {
    Q_OBJECT

public:
    enum Role { paneKindRole = Qt::UserRole + 1, modeIdRole, badgeRole, rowTypeRole, symbolRole };
    enum class RowType { header, destination, newMode };

    explicit Sidebar(PluginStore &store, QWidget *parent = nullptr);

    // Selects the destination's row (no row for none) without reporting it.
    void selectPane(const std::optional<Pane> &pane);
    std::optional<Pane> selectedPane() const;

    // The symbol of each destination, shared with the pages that stand in for screens.
    static QString symbolFor(const Pane &pane);

    // For tests and the language sweep: every row's text, and the row of a destination.
    QStringList rowTexts() const;
    int rowOf(const Pane &pane) const;
    int newModeRow() const;
    int badgeOf(const Pane &pane) const;
    QStandardItemModel *rows() const { return m_model; }

    // Wide enough for the longest label of the language (mode names are the user's and elide), within bounds.
    static constexpr int idealWidth = 220;
    static constexpr int maximumWidth = 280;
    int preferredWidth() const;
    QSize sizeHint() const override { return {preferredWidth(), 400}; }

    // The room a row's text gets in a row of `rowWidth` with a badge (0: none), shared with the painting.
    static int textRoom(int rowWidth, int badge);
    static QString badgeText(int badge);
    // The language's labels (not the mode names) that are elided at the width the list has now.
    QStringList elidedLabels() const;

signals:
    // The language changed the width the sidebar asks for.
    void preferredWidthChanged();

    // The user selected a destination, or cleared the selection (none).
    void paneChosen(const std::optional<Pane> &pane);
    void newModeClicked();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void changeEvent(QEvent *event) override;

private:
    static bool isNewModeRow(const QModelIndex &index);
    void scheduleRebuild() { m_rebuildPass.request(); }
    void rebuild();
    void refreshPreferredWidth();
    QStandardItem *destination(const QString &text, const QString &symbol, const Pane &pane, int badge = 0);

    PluginStore &m_store;
    QStandardItemModel *m_model;
    std::optional<Pane> m_selection = Pane::dashboard();
    bool m_rebuilding = false;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
    int m_preferredWidth = idealWidth;
};
