#include "Views/Library/DuplicatesView.h"

#include "Model/Store/PluginStore.h"
#include "Platform/FileManager.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Library/PluginGroup.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

DuplicatesView::DuplicatesView(PluginStore &store, std::shared_ptr<FileManager> fileManager, QWidget *parent)
    : Screen(parent), m_store(store), m_fileManager(std::move(fileManager)), m_page(new Page(this)),
      m_empty(new ContentUnavailable(QStringLiteral("square.on.square"), QString(), QString(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    layout->addWidget(m_empty);
    // The groups change only with the plug-in list (and the texts with the language); staging and work only flip
    // switches, so the page, its focus and its scroll position stay.
    connect(&m_store, &PluginStore::itemsChanged, this, &DuplicatesView::scheduleRebuild);
    connect(&m_store, &PluginStore::langChanged, this, &DuplicatesView::scheduleRebuild);
    connect(&m_store, &PluginStore::pendingChanged, this, &DuplicatesView::scheduleRefresh);
    connect(&m_store, &PluginStore::workingChanged, this, &DuplicatesView::scheduleRefresh);
    rebuild();
}

bool DuplicatesView::showsEmptyView() const
{
    return m_leftKeys.isEmpty();
}

void DuplicatesView::rebuild()
{
    m_rebuildPass.settle();
    ++m_rebuildCount;
    const FocusKeeper keepFocus(this);
    const Lang lang = m_store.lang();
    const QList<PluginStore::DuplicateGroup> groups = m_store.duplicateGroups();
    const int scroll = m_page->verticalScrollBar()->value();
    m_page->clear();
    m_rows.clear();
    m_leftKeys.clear();
    m_rightKeys.clear();

    m_empty->setContent(QStringLiteral("square.on.square"), loc(LKey::noDuplicates, lang), loc(LKey::duplicatesDesc, lang));
    m_empty->setVisible(groups.isEmpty());
    m_page->setVisible(!groups.isEmpty());
    if (!groups.isEmpty()) {
        auto *description = new Label(loc(LKey::duplicatesDesc, lang));
        description->setTone(Label::Tone::secondary);
        description->setWordWrap(true);
        m_page->addWidget(description);
        auto *columns = new Columns(24, false);
        for (int i = 0; i < groups.size(); ++i) {
            QWidget *view = group(groups[i].key, groups[i].items);
            if (i % 2 == 0) {
                columns->left()->addWidget(view);
                m_leftKeys.append(groups[i].key);
            } else {
                columns->right()->addWidget(view);
                m_rightKeys.append(groups[i].key);
            }
        }
        m_page->addWidget(columns);
    }
    refreshStates();
    m_page->verticalScrollBar()->setValue(scroll);
    QTimer::singleShot(0, m_page, [page = m_page, scroll] { page->verticalScrollBar()->setValue(scroll); });
}

QWidget *DuplicatesView::group(const QString &key, const QList<PluginItem> &items)
{
    const Lang lang = m_store.lang();
    auto *view = new QWidget;
    view->setObjectName(key);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(8);
    // The badge names the format of the group, whatever state its copies are in.
    header->addWidget(new FormatTag(items.first().format, true, false), 0, Qt::AlignVCenter);
    auto *name = new Label(items.first().name, Theme::TextStyle::headline);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name, 1, Qt::AlignVCenter);
    auto *count = new Label(locf(LKey::timesFound, lang, {qint64(items.size())}));
    count->setTone(Label::Tone::secondary);
    header->addWidget(count, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *section = new CardSection;
    for (const PluginItem &item : items) {
        auto *path = new ElidedLabel(item.currentPath);
        path->setElideMode(Qt::ElideMiddle);
        path->setToolTip(PlainText::forToolTip(item.currentPath));
        auto *row = new SwitchRow(path, m_store.effectiveEnabled(item));
        row->row()->setAlignment(path, Qt::AlignVCenter);
        const QString id = item.id;
        connect(row->toggle(), &ToggleSwitch::clicked, this, [this, id](bool on) { setCopy(id, on); });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint &pos) {
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(loc(LKey::showInFinder, m_store.lang()), this, [this, id] { reveal(id); });
            menu->popup(row->mapToGlobal(pos));
        });
        section->addRowWithDivider(row);
        m_rows.insert(item.id, row);
    }
    column->addWidget(section);
    return view;
}

void DuplicatesView::refreshStates()
{
    m_refreshPass.settle();
    for (const PluginItem &item : m_store.items()) {
        if (SwitchRow *row = m_rows.value(item.id)) {
            row->toggle()->setChecked(m_store.effectiveEnabled(item));
            row->setEnabled(!m_store.working());
        }
    }
}

void DuplicatesView::setCopy(const QString &id, bool on)
{
    if (m_store.working())
        return;
    for (const PluginItem &item : m_store.items()) {
        if (item.id == id) {
            m_store.setDesired(item, on);
            return;
        }
    }
}

void DuplicatesView::reveal(const QString &id)
{
    for (const PluginItem &item : m_store.items()) {
        if (item.id == id) {
            revealInFinder(*m_fileManager, {item});
            return;
        }
    }
}
