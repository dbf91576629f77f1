/*
 * Fills a context menu with the actions that apply to a set of plug-in ids, reading the store only
 * while filling. Which entries appear depends on the flags, on the store's modes, and on the keep
 * set. Each action captures a pointer to the store and its own copy of the ids, never the
 * PluginActions value. That value may be a temporary, as in GroupInspector's menu, gone before any
 * entry is triggered.
 */
#include "Views/Library/PluginActions.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/PlainText.h"
#include "Views/Library/PluginGroup.h"

#include <QMenu>

// A linear pass over the store's items. Ids the store no longer holds are simply absent from the
// result.
QList<PluginItem> PluginActions::itemsActedOn(const PluginStore &store, const QSet<QString> &ids)
{
    QList<PluginItem> result;
    for (const PluginItem &item : store.items()) {
        if (ids.contains(item.id))
            result.append(item);
    }
    return result;
}

void PluginActions::fill(QMenu &menu) const
{
    PluginStore *s = &store;
    const QSet<QString> acted = ids;
    const Lang lang = store.lang();

    // Enable and Disable are added even while the store works, but disabled.
    if (toggles) {
        // Staging during a scan or an apply would be wiped by the scan that ends it, so these wait for the store.
        QAction *enable = menu.addAction(loc(LKey::enable, lang), [s, acted] { s->stageEnableIDs(acted); });
        QAction *disable = menu.addAction(loc(LKey::disable, lang), [s, acted] { s->stageDisableIDs(acted); });
        enable->setEnabled(!store.working());
        disable->setEnabled(!store.working());
        menu.addSeparator();
    }

    const QList<PluginMode> &modes = store.modes();
    // The Remove submenu appears only when some mode holds at least one of the acted ids. Add
    // lists every mode.
    if (!modes.isEmpty()) {
        QMenu *add = menu.addMenu(loc(LKey::addToMode, lang));
        QList<PluginMode> members;
        for (const PluginMode &mode : modes) {
            QObject::connect(PlainText::addNameAction(add, mode.name), &QAction::triggered, add,
                             [s, mode, acted] { s->addToMode(mode, acted); });
            const QStringList modeIDs = mode.ids.value_or(QStringList());
            if (std::any_of(modeIDs.cbegin(), modeIDs.cend(), [&acted](const QString &id) { return acted.contains(id); }))
                members.append(mode);
        }
        if (!members.isEmpty()) {
            QMenu *remove = menu.addMenu(loc(LKey::removeFromMode, lang));
            for (const PluginMode &mode : std::as_const(members))
                QObject::connect(PlainText::addNameAction(remove, mode.name), &QAction::triggered, remove,
                                 [s, mode, acted] { s->removeFromMode(mode, acted); });
        }
    }

    const auto save = onSaveAsMode;
    // The callback may be empty, in which case the entry does nothing.
    menu.addAction(loc(LKey::saveAsMode, lang) + QStringLiteral("\u2026"), [save, acted] {
        if (save)
            save(acted);
    });
    menu.addSeparator();

    menu.addAction(loc(LKey::keepInSibelius, lang), [s, acted] { s->setSibeliusKeep(acted, true); });
    const QSet<QString> &keep = store.sibeliusKeep();
    // Keep is always offered. Drop appears only when at least one acted id is already kept.
    if (std::any_of(acted.cbegin(), acted.cend(), [&keep](const QString &id) { return keep.contains(id); }))
        menu.addAction(loc(LKey::dropFromSibelius, lang), [s, acted] { s->setSibeliusKeep(acted, false); });
    menu.addSeparator();

    const auto report = services.copySupportReport;
    // Items are resolved when the entry is triggered, so the report covers the store's items at
    // that moment.
    menu.addAction(loc(LKey::copyReport, lang), [s, acted, report] {
        if (report)
            report(itemsActedOn(*s, acted));
    });
    if (finder) {
        const std::shared_ptr<FileManager> files = services.fileManager;
        menu.addAction(loc(LKey::showInFinder, lang), [s, acted, files] {
            if (files)
                revealInFinder(*files, itemsActedOn(*s, acted));
        });
    }
}
