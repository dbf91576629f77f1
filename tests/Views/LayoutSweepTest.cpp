/*
 * Opens the real main window at the minimum and the ideal size in every language, clicks each
 * sidebar destination in turn, and reports what does not fit. Further tests check full titles and
 * counts, the inspector's cards, right-to-left names and the number format of the sidebar badge.
 * Fixture flow: open builds a fresh window and waits until the store is idle; sweep loops over
 * languages, then sizes, then destination rows; after each click it collects toolbarFaults,
 * buttonFaults and screenFaults as readable strings. lastSize must hold the requested size before
 * screenFaults runs. Faults are printed per language and returned, so each test expects empty
 * lists.
 */
#include "ShellFixture.h"

#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Kit/Theme.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Opens the real main window at a size, visits every destination with a click on its sidebar row, and collects what
// does not fit: toolbar items that overlap or are squeezed below their minimum, push buttons with less room than
// their text and a margin on either side, sidebar labels of the language that are elided, screens wider than
// their column.
struct LayoutSweep : ShellFixture, ::testing::Test {
    // The room a push button's text needs beside it on either side, frame included.
    static constexpr int buttonSidePadding = 10;
    // The narrowest a search field in the toolbar becomes.
    static constexpr int searchFloor = 140;

    // Owned here so that each size starts from a new window. Resetting the pointer destroys the
    // old one.
    std::unique_ptr<MainWindow> window;

    void open(QSize size)
    {
        window = std::make_unique<MainWindow>(*store, preferences);
        // Keeps Qt from deleting the window on close, which would leave the unique_ptr holding a
        // deleted object.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(size);
        window->show();
        // Measuring waits until the store has finished its work and the resulting events have run.
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // Clicks the centre of the row's rectangle in the viewport, so the destination changes through
    // the same mouse path a user takes.
    void clickRow(int row)
    {
        Sidebar *sidebar = window->sidebar();
        const QRect rect = sidebar->visualRect(sidebar->rows()->index(row, 0));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
        drainEvents();
    }

    // Builds a label for a fault. It prefers the accessible name, then a button's text, then
    // objectName, cut to 40 characters and prefixed with the class, for example QPushButton
    // "Apply".
    static QString name(QWidget *w)
    {
        QString text = w->accessibleName();
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && text.isEmpty())
            text = button->text();
        if (text.isEmpty())
            text = w->objectName();
        return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(40));
    }

    // Checks only the bar's direct, visible, non-window children. Four things are reported: a
    // title whose first word is cut while a search field is still wider than searchFloor, an item
    // outside the bar, an item narrower than its minimumSizeHint, and any two items whose
    // geometries intersect.
    QStringList toolbarFaults() const
    {
        QStringList faults;
        ShellToolbar *bar = window->detail()->toolbar();
        QList<QWidget *> items;
        for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(bar) && !child->isWindow())
                items.append(child);
        }
        // The title keeps its first word whole while a search field is wider than the least it narrows to.
        const QString title = bar->title().simplified();
        // For the title "All plugins" the first word is "All"; the check passes whenever the first
        // visible line still starts with it.
        const QString firstWord = title.section(QLatin1Char(' '), 0, 0);
        for (ElidedLabel *label : bar->findChildren<ElidedLabel *>()) {
            if (label->text() != bar->title() || title.isEmpty())
                continue;
            // value(0) gives an empty string when no line is visible; that fails startsWith unless
            // the first word is empty too.
            const QString shown = label->visibleLines(label->width()).value(0);
            if (shown.startsWith(firstWord))
                continue;
            for (QLineEdit *field : bar->findChildren<QLineEdit *>()) {
                // A search field already at or below searchFloor has given all the room it can, so
                // a cut title beside it is not counted.
                if (field->isVisibleTo(bar) && field->width() > searchFloor)
                    faults.append(QStringLiteral("toolbar: title cut to \"%1\" beside a search field of %2 px")
                                      .arg(shown)
                                      .arg(field->width()));
            }
        }
        // Each pair is compared only once, with j greater than i, so an overlap is reported once.
        // Five items make ten comparisons.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QRect a = items[i]->geometry();
            if (!bar->rect().contains(a))
                faults.append(QStringLiteral("toolbar: %1 outside the bar").arg(name(items[i])));
            const QSize minimum = items[i]->minimumSizeHint();
            // Widgets with no minimum size hint return an invalid size and are skipped.
            if (minimum.isValid() && a.width() < minimum.width())
                faults.append(QStringLiteral("toolbar: %1 squeezed to %2 of %3 px")
                                  .arg(name(items[i]))
                                  .arg(a.width())
                                  .arg(minimum.width()));
            for (qsizetype j = i + 1; j < items.size(); ++j) {
                if (a.intersects(items[j]->geometry()))
                    faults.append(QStringLiteral("toolbar: %1 overlaps %2").arg(name(items[i]), name(items[j])));
            }
        }
        return faults;
    }

    // A button needs its text's advance plus buttonSidePadding on each side. A button with an icon
    // also needs the icon's width and 4 px. A 50 px text with a 16 px icon needs 50 + 20 + 16 + 4
    // = 90 px.
    QStringList buttonFaults() const
    {
        QStringList faults;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (!button->isVisibleTo(window.get()) || button->text().isEmpty())
                continue;
            QString text = button->text();
            // Removes mnemonic markers before measuring. "&&" is parked as \x01, each single '&'
            // is removed, then \x01 is restored as a literal '&'. So "Save && &Quit" is measured
            // as "Save & Quit".
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
            int needed = button->fontMetrics().horizontalAdvance(text) + 2 * buttonSidePadding;
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
            if (button->width() < needed)
                faults.append(
                    QStringLiteral("button: %1 is %2 px for %3").arg(name(button)).arg(button->width()).arg(needed));
        }
        return faults;
    }

    QStringList screenFaults() const
    {
        QStringList faults;
        Screen *screen = window->currentScreen();
        ScreenHost *host = window->detail();
        // A screen whose right edge passes the host's right edge is wider than the column it is
        // shown in.
        if (screen && screen->geometry().right() > host->rect().right())
            faults.append(QStringLiteral("screen: %1 px wide in a column of %2")
                              .arg(screen->width())
                              .arg(host->width()));
        if (screen) {
            for (QAbstractScrollArea *area : screen->findChildren<QAbstractScrollArea *>()) {
                // A page scrolls down; only a table may scroll sideways, and only through its columns.
                if (area->inherits("QAbstractItemView"))
                    continue;
                if (area->isVisibleTo(screen) && area->horizontalScrollBar()->isVisibleTo(area))
                    faults.append(QStringLiteral("screen: %1 scrolls sideways").arg(name(area)));
            }
        }
        // Only applies when the current screen is a plugin table with its inspector open. The
        // table must keep at least the width its columns need.
        if (auto *plugins = qobject_cast<PluginTableView *>(screen); plugins && plugins->inspectorShown()
                                                                      && plugins->table()->width() < plugins->tableMinimumWidth())
            faults.append(QStringLiteral("screen: the inspector leaves the table %1 px of the %2 its columns need")
                              .arg(plugins->table()->width())
                              .arg(plugins->tableMinimumWidth()));
        // The window may grow past the requested size when its content needs more room; lastSize
        // is that requested size.
        if (window->width() != window->size().width() || window->width() > lastSize.width())
            faults.append(QStringLiteral("window: grew to %1 px").arg(window->width()));
        return faults;
    }

    // Set by sweep, and directly by tests that open the window themselves, before screenFaults
    // runs.
    QSize lastSize;

    // Visits every destination at each size in each language; returns the faults, language by language.
    QMap<Lang, QStringList> sweep(const QList<QSize> &sizes)
    {
        QMap<Lang, QStringList> found;
        for (const Lang lang : Langs::allCases()) {
            // The language is set before the window is opened, so each window is built in that
            // language.
            store->setLang(lang);
            drainEvents();
            for (const QSize size : sizes) {
                lastSize = size;
                open(size);
                // found[lang] creates the entry on first use, so every language gets an entry even
                // when it has no faults. The first test's count of ten relies on this.
                QStringList &faults = found[lang];
                const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
                for (const QString &label : window->sidebar()->elidedLabels())
                    faults.append(at + QStringLiteral("sidebar: \"%1\" elided at %2 px")
                                           .arg(label)
                                           .arg(window->sidebar()->width()));
                QStandardItemModel *rows = window->sidebar()->rows();
                for (int row = 0; row < rows->rowCount(); ++row) {
                    // Only destination rows are clicked; rows of any other RowType are skipped.
                    if (Sidebar::RowType(rows->item(row)->data(Sidebar::rowTypeRole).toInt())
                        != Sidebar::RowType::destination)
                        continue;
                    clickRow(row);
                    // Each fault is prefixed with the size and the first 30 characters of the
                    // window's title, so it says which screen failed.
                    const QString where = at + window->title().left(30) + QStringLiteral(": ");
                    for (const QString &fault : toolbarFaults() + buttonFaults() + screenFaults())
                        faults.append(where + fault);
                }
                // The window is destroyed and deferred deletions are drained before the next size
                // opens.
                window.reset();
                drainEvents();
            }
        }
        // Prints every fault, not just a count, so a failing run shows the whole list.
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            std::cout << Langs::code(it.key()).toStdString() << ": "
                      << (it.value().isEmpty() ? std::string("fits") : std::to_string(it.value().size()) + " faults")
                      << std::endl;
            for (const QString &fault : it.value())
                std::cout << "    " << fault.toStdString() << std::endl;
        }
        return found;
    }
};

} // namespace

TEST_F(LayoutSweep, EveryScreenFitsAtTheMinimumAndTheIdealSizeInEveryLanguage)
{
    // A library with every format, a duplicate, and modes with a long unbroken and a right-to-left name.
    for (const PluginFormat format : PluginFormats::allCases)
        install(format, QStringLiteral("Dup Delay"));
    // A second "Dup Delay" VST3 in the home location, beside the copy installed for every format,
    // gives the duplicates screen a group to show.
    install(PluginFormat::vst3, QStringLiteral("Dup Delay"), true, Where::home);
    install(PluginFormat::au, QStringLiteral("Chorus"), false);
    scan();
    const QSet<QString> member{store->items().constFirst().id};
    // 300 'W's with no space cannot wrap, so only elision can fit them. The right-to-left name is
    // created next.
    store->createMode(QString(300, QLatin1Char('W')), member, std::nullopt, std::nullopt);
    store->createMode(QStringLiteral("\u05DE\u05E6\u05D1 \u05D4\u05E7\u05DC\u05D8\u05D4"), member, std::nullopt,
                      std::nullopt);
    drainEvents();

    // Both sizes are visited for every language.
    const QMap<Lang, QStringList> found = sweep({MainWindow::minimumWindowSize, MainWindow::idealWindowSize});
    EXPECT_EQ(found.size(), 10);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_TRUE(it.value().isEmpty()) << Langs::code(it.key()).toStdString();
}

TEST_F(LayoutSweep, AnEmptyLibraryFitsAtTheMinimumSize)
{
    // No plug-ins: the format filter has only "All", the table shows its placeholder.
    scan();
    const QMap<Lang, QStringList> found = sweep({MainWindow::minimumWindowSize});
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_TRUE(it.value().isEmpty()) << Langs::code(it.key()).toStdString();
}

// At the smallest window every language shows its titles and counts whole: the sidebar's rows on every screen, the
// toolbar's title and subtitle of All plugins (its count line, and its changes line once a change is staged), and
// the inspector of a product with two copies, its cards within the column and no scroll bar across.
TEST_F(LayoutSweep, TheSmallestWindowShowsTitlesCountsAndTheInspectorWholeInEveryLanguage)
{
    install(PluginFormat::au, QStringLiteral("Dup Delay"));
    install(PluginFormat::vst3, QStringLiteral("Dup Delay"));
    // Zero-padded names, "Filler 000" to "Filler 133", give 136 items in all, so the count line
    // shows a three-digit number.
    for (int i = 0; i < 134; ++i)
        install(PluginFormat::vst3, QStringLiteral("Filler %1").arg(i, 3, 10, QLatin1Char('0')), i % 3 != 0);
    scan();
    // Set here because this test opens the window itself rather than through sweep.
    lastSize = MainWindow::minimumWindowSize;
    QMap<Lang, QStringList> found;
    for (const Lang lang : Langs::allCases()) {
        store->setLang(lang);
        // Clears the change staged by the previous language's pass, so each pass starts with the
        // count subtitle and not the changes one.
        store->discardPending();
        drainEvents();
        open(MainWindow::minimumWindowSize);
        QStringList &faults = found[lang];
        Sidebar *sidebar = window->sidebar();
        const auto sidebarWhole = [&](const QString &where) {
            for (const QString &label : sidebar->elidedLabels())
                faults.append(where + QStringLiteral(": sidebar row \"%1\" elided").arg(label));
        };
        sidebarWhole(QStringLiteral("home"));
        QStandardItemModel *rows = sidebar->rows();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (Sidebar::RowType(rows->item(row)->data(Sidebar::rowTypeRole).toInt()) == Sidebar::RowType::destination) {
                clickRow(row);
                sidebarWhole(window->title());
            }
        }
        // Back to All plugins, where the toolbar shows the title and the count subtitle.
        clickRow(sidebar->rowOf(Pane::all()));
        ShellToolbar *bar = window->detail()->toolbar();
        const auto titlesWhole = [&](const QString &where) {
            for (ElidedLabel *label : bar->findChildren<ElidedLabel *>()) {
                if (label->isVisibleTo(bar) && label->isElided())
                    faults.append(where + QStringLiteral(": toolbar shows \"%1\" of \"%2\"")
                                              .arg(label->visibleLines(label->width()).join(QLatin1Char(' ')),
                                                   label->text()));
            }
        };
        titlesWhole(QStringLiteral("count"));

        auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
        ASSERT_NE(screen, nullptr);
        // The button toggles the inspector, so it is clicked only when the inspector is hidden;
        // another click would close it.
        if (!screen->inspectorShown())
            QTest::mouseClick(screen->inspectorButton(), Qt::LeftButton);
        drainEvents();
        QTableView *table = screen->table();
        const QModelIndex product = table->model()->index(0, PluginTableModel::nameColumn);
        // Row 0 must be the product with two copies, or the inspector and the staged count below
        // would test something else.
        ASSERT_EQ(screen->model()->row(0).group.items.size(), 2);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(product).center());
        GroupInspector *inspector = screen->groupInspector();
        ASSERT_TRUE(inspector && inspector->isVisibleTo(window.get())) << Langs::code(lang).toStdString();
        // The bundle's details come from a worker; the inspector is measured with them in place.
        waitFor([inspector] { return inspector->runsOnText() != QStringLiteral("\u2026"); });
        drainEvents();
        for (QScrollArea *page : inspector->findChildren<QScrollArea *>()) {
            if (page->horizontalScrollBar()->isVisibleTo(page))
                faults.append(QStringLiteral("inspector: scrolls sideways"));
            // The cards' minimum width must fit the viewport, or the page could only be read by
            // scrolling sideways.
            if (page->widget() && page->widget()->minimumSizeHint().width() > page->viewport()->width())
                faults.append(QStringLiteral("inspector: cards need %1 px of %2")
                                  .arg(page->widget()->minimumSizeHint().width())
                                  .arg(page->viewport()->width()));
        }
        for (const QString &fault : buttonFaults())
            faults.append(QStringLiteral("inspector ") + fault);

        const QRect box = table->visualRect(table->model()->index(0, PluginTableModel::onColumn));
        // A click 10 px inside the left of row 0's on column toggles that product. Its two copies
        // are expected to stage two changes.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
        drainEvents();
        EXPECT_EQ(bar->subtitle(), locf(LKey::changesCount, lang, {qint64(2)})) << Langs::code(lang).toStdString();
        // The changes subtitle must fit whole too.
        titlesWhole(QStringLiteral("staged"));
        window.reset();
        drainEvents();
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        for (const QString &fault : it.value())
            std::cout << Langs::code(it.key()).toStdString() << ": " << fault.toStdString() << std::endl;
        EXPECT_TRUE(it.value().isEmpty()) << Langs::code(it.key()).toStdString();
    }
}

namespace {

// The first column from the left in which a widget paints anything but its background.
int firstInkColumn(QWidget *widget)
{
    // The background is taken from the top-right pixel. The image is scanned column by column from
    // the left, and the first column with any other pixel is returned, or -1 when nothing is
    // painted.
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, 0);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background)
                return x;
        }
    }
    return -1;
}

} // namespace

// In this left-to-right layout the leading edge is the left one, so a right-to-left name must
// still start painting within 4 px of it.
TEST_F(LayoutSweep, NamesEitherFitTheirRoomOrElideAndKeepTheLeadingEdge)
{
    const QString folder = QStringLiteral("/Library/Audio/Plug-Ins/VST3");
    install(PluginFormat::vst3, QStringLiteral("Dup Delay"));
    install(PluginFormat::vst3, QStringLiteral("Dup Delay"), true, Where::home);
    scan();
    const QSet<QString> member{store->items().constFirst().id};
    const QString hebrew = QStringLiteral("\u05DE\u05E6\u05D1 \u05D4\u05E7\u05DC\u05D8\u05D4");
    const QString longName(300, QLatin1Char('W'));
    store->createMode(longName, member, std::nullopt, std::nullopt);
    // createMode returns an empty optional when no mode is created; the id is needed below to find
    // the mode's row.
    const std::optional<PluginMode> rtl = store->createMode(hebrew, member, std::nullopt, std::nullopt);
    ASSERT_TRUE(rtl);
    lastSize = MainWindow::idealWindowSize;
    open(MainWindow::idealWindowSize);

    // A right-to-left name starts at the leading edge, in the toolbar's title and in the mode's header.
    clickRow(window->sidebar()->rowOf(Pane::mode(rtl->id)));
    ASSERT_EQ(window->title(), hebrew);
    QWidget *toolbarTitle = nullptr;
    for (QWidget *child : window->detail()->toolbar()->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<ElidedLabel *>(child); label && label->text() == hebrew)
            toolbarTitle = label;
    }
    ASSERT_NE(toolbarTitle, nullptr);
    EXPECT_LE(firstInkColumn(toolbarTitle), 4) << "toolbar title";
    auto *header = window->currentScreen()->findChild<Label *>(QStringLiteral("modeTitle"));
    ASSERT_NE(header, nullptr);
    EXPECT_LE(firstInkColumn(header), 4) << "mode header";

    // The name without spaces neither widens the page nor the menu that adds plug-ins to modes.
    clickRow(window->sidebar()->rowOf(Pane::all()));
    auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(table, nullptr);
    QTableView *view = table->table();
    // A mouse context-menu event at the centre of row 0, column 1, with its global position, opens
    // the table's menu as a right-click would.
    const QPoint at = view->visualRect(view->model()->index(0, 1)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    drainEvents();
    // The menu is found as the active popup; the submenu is then matched by its English text.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QMenu *addTo = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->menu() && action->text() == loc(LKey::addToMode, Lang::en))
            addTo = action->menu();
    }
    ASSERT_NE(addTo, nullptr);
    // The unbroken 300-character name must not widen the submenu to 500 px or more. The full name
    // stays reachable through the action's tooltip.
    EXPECT_LT(addTo->sizeHint().width(), 500);
    bool longNameHasTooltip = false;
    for (QAction *action : addTo->actions())
        longNameHasTooltip |= action->toolTip().contains(longName);
    EXPECT_TRUE(longNameHasTooltip);
    menu->close();
    drainEvents();

    // Each copy's path has the row's free width, not half of it: a path that fits is shown whole.
    clickRow(window->sidebar()->rowOf(Pane::duplicates()));
    auto *duplicates = qobject_cast<DuplicatesView *>(window->currentScreen());
    ASSERT_NE(duplicates, nullptr);
    // Paths are measured in the body font.
    const QFontMetrics body(Theme::font(Theme::TextStyle::body));
    int shown = 0;
    for (const PluginStore::DuplicateGroup &group : duplicates->model()->groups()) {
        for (const PluginItem &copy : group.items) {
            // Only the two copies named "Dup Delay.vst3" are checked.
            if (!copy.currentPath.endsWith(QStringLiteral("Dup Delay.vst3")))
                continue;
            ++shown;
            const QModelIndex cell = duplicates->model()->indexOf(copy.id);
            const QRect path = duplicates->pathRect(cell);
            // The path rectangle must hold the whole path, and it must span the row's width less
            // the switch and a fixed 64 px, not half of the row.
            EXPECT_GE(path.width(), body.horizontalAdvance(copy.currentPath))
                << copy.currentPath.toStdString() << " in " << path.width() << " px";
            EXPECT_GE(path.width(), duplicates->copiesView()->visualRect(cell).width()
                                        - duplicates->switchRect(cell).width() - 40 - 24);
        }
    }
    // Both copies must have been found, or the loop would pass without checking anything.
    EXPECT_EQ(shown, 2);
}

TEST(SidebarBadge, WritesACountAsTheStatusLineDoesInEveryLanguage)
{
    // On a system whose locale groups digits, as a German one does ("20.005").
    const QLocale before;
    // The German locale groups digits, so 20005 becomes "20.005". Every language's status line
    // must contain the same text the sidebar badge shows.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Lang lang : Langs::allCases()) {
        const QString line = locf(LKey::msgScanned, lang, {qint64(20005)});
        EXPECT_TRUE(line.contains(Sidebar::badgeText(20005)))
            << Langs::code(lang).toStdString() << ": " << line.toStdString();
    }
    QLocale::setDefault(before);
}
