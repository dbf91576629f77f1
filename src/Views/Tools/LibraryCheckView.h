#pragma once

#include "Model/Diagnostics/HostCache.h"
#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Diagnostics/MacCompare.h"
#include "Platform/ItemMover.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Screen.h"
#include "Views/Tools/LibraryCheckModel.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <optional>

class CardSection;
class FileDialogs;
class FileManager;
class IntelOnlyList;
class LibraryCheck;
class Page;
class PluginStore;

// The Library Check screen: plug-ins that run only on Intel, what changed since the user last marked the library as
// checked, the differences from another computer's exported list, and the hosts' plug-in caches with their reset.
// It is the one place that starts the architecture check and writes the baseline. Everything it shows is worked out
// by LibraryCheckModel and drawn once per pass of the event loop; sections whose content is unchanged are left alone.
class LibraryCheckView : public Screen {
    Q_OBJECT

public:
    LibraryCheckView(PluginStore &store, LibraryCheck &check, FileDialogs &dialogs,
                     std::shared_ptr<FileManager> fileManager, QWidget *parent = nullptr);
    ~LibraryCheckView() override;

    // For a plug-in list: starts the architecture check and takes the first baseline when none is stored.
    void prepare(const QList<PluginItem> &items);
    // Asks for another computer's exported list and compares with it; a file that is no such list is an error.
    void chooseCompareFile();
    // The cache row's "Reset…": the alert while the host runs, otherwise the confirmation.
    void requestReset(const HostCache &cache);
    // The confirmed reset.
    void reset(const HostCache &cache);

    // The folder under which the caches are backed up.
    QString backupRoot() const;

    // Presentation state, for the tests.
    const std::optional<MacCompare> &comparison() const { return m_compare; }
    const QList<HostCache> &caches() const { return m_caches; }
    const std::optional<HostCache> &confirmReset() const { return m_confirmReset; }
    const std::optional<QString> &quitHost() const { return m_quitHost; }
    QMessageBox *confirmDialog() const { return m_confirmDialog; }
    QMessageBox *quitAlert() const { return m_quitAlert; }
    CardSection *intelSection() const { return m_intelSection; }
    IntelOnlyList *intelList() const { return m_intelList; }
    CardSection *changesSection() const { return m_changesSection; }
    CardSection *compareSection() const { return m_compareSection; }
    CardSection *cachesSection() const { return m_cachesSection; }
    Page *page() const { return m_page; }
    int refreshCount() const { return m_refreshCount; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh() { m_refreshPass.request(); }
    void refresh();
    void showIntel(const LibraryCheckModel::IntelSection &model);
    void showChanges(const LibraryCheckModel::ChangesSection &model);
    void showCompare(const LibraryCheckModel::CompareSection &model);
    void showCaches();
    QWidget *changeRowWidget(const LibraryCheckModel::ChangeList &list, QHash<QString, bool> &openRows);
    void fitIntelList();
    void openConfirmation(const HostCache &cache);
    void openQuitAlert(const QString &host);

    PluginStore &m_store;
    LibraryCheck &m_check;
    FileDialogs &m_dialogs;
    std::shared_ptr<FileManager> m_fileManager;
    ItemMover m_mover;

    // The screen's own state; it starts empty with every visit.
    QList<HostCache> m_caches;
    std::optional<HostCache> m_confirmReset;
    std::optional<QString> m_quitHost;
    std::optional<MacCompare> m_compare;

    Page *m_page;
    CardSection *m_intelSection;
    IntelOnlyList *m_intelList;
    CardSection *m_changesSection;
    CardSection *m_compareSection;
    CardSection *m_cachesSection;
    QPointer<QMessageBox> m_confirmDialog;
    QPointer<QMessageBox> m_quitAlert;
    // Which change rows are open, by their key; kept across redraws.
    QHash<QString, bool> m_open;
    // The same for the rows of the loaded comparison; forgotten when another file is loaded.
    QHash<QString, bool> m_compareOpen;

    // What each section shows now, so that a redraw rebuilds only sections that changed.
    std::optional<LibraryCheckModel::IntelSection> m_shownIntel;
    std::optional<LibraryCheckModel::ChangesSection> m_shownChanges;
    std::optional<LibraryCheckModel::CompareSection> m_shownCompare;
    struct CachesShown {
        QList<HostCache> caches;
        QList<std::optional<QString>> icons;
        bool backups = false;
        Lang lang = Lang::en;
        friend bool operator==(const CachesShown &, const CachesShown &) = default;
    };
    std::optional<CachesShown> m_shownCaches;
    std::optional<Lang> m_shownLang; // a new language redraws every section
    // What the Intel-only and changes sections were last worked out from. For tens of thousands of plug-ins each
    // takes a while, and most redraws (a status line, the pass's start) change neither; the lists here are the
    // store's and the check's own, so telling them unchanged costs nothing.
    struct IntelInputs {
        QList<PluginItem> items;
        ArchitectureMap archs;
        bool checked = false;
        bool scanning = false;
        Lang lang = Lang::en;
        bool sameAs(const IntelInputs &other) const;
    };
    std::optional<IntelInputs> m_intelInputs;
    struct ChangesInputs {
        LibraryChanges changes;
        bool hasBaseline = false;
        std::optional<double> date;
        Lang lang = Lang::en;
        bool sameAs(const ChangesInputs &other) const;
    };
    std::optional<ChangesInputs> m_changesInputs;

    OncePerPass m_refreshPass{this, [this] { refresh(); }};
    int m_refreshCount = 0;
};
