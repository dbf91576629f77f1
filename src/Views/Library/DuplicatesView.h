#pragma once

#include "Model/Types/PluginModel.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Screen.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>

class ContentUnavailable;
class FileManager;
class Page;
class PluginStore;
class SwitchRow;

// Every plug-in installed more than once in one format, with a switch for each copy so the extra ones can be
// turned off, and "Show in Finder" for each copy. Groups alternate between the left and the right column.
class DuplicatesView : public Screen {
    Q_OBJECT

public:
    DuplicatesView(PluginStore &store, std::shared_ptr<FileManager> fileManager, QWidget *parent = nullptr);

    // Keys of the groups in each column, in order.
    QStringList leftKeys() const { return m_leftKeys; }
    QStringList rightKeys() const { return m_rightKeys; }
    // The switch row of one copy, by plug-in id.
    SwitchRow *row(const QString &id) const { return m_rows.value(id); }
    // The user's flip of one copy's switch.
    void setCopy(const QString &id, bool on);
    // "Show in Finder" of one copy.
    void reveal(const QString &id);
    bool showsEmptyView() const;
    ContentUnavailable *emptyView() const { return m_empty; }
    Page *page() const { return m_page; }
    int rebuildCount() const { return m_rebuildCount; }

private:
    void scheduleRebuild() { m_rebuildPass.request(); }
    void scheduleRefresh() { m_refreshPass.request(); }
    void rebuild();
    void refreshStates();
    QWidget *group(const QString &key, const QList<PluginItem> &items);

    PluginStore &m_store;
    std::shared_ptr<FileManager> m_fileManager;
    Page *m_page;
    ContentUnavailable *m_empty;
    QStringList m_leftKeys;
    QStringList m_rightKeys;
    QHash<QString, SwitchRow *> m_rows;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
    OncePerPass m_refreshPass{this, [this] { refreshStates(); }};
    int m_rebuildCount = 0;
};
