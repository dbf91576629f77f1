/*
 * Opens the main window at set sizes in each language, clicks every destination row of the
 * sidebar, and collects what does not fit. sweep drives the run. For each language and size it
 * opens a fresh window, records elided sidebar labels, then clicks each destination and gathers
 * faults from toolbarFaults, buttonFaults and screenFaults. Every fault is prefixed with the size
 * and the screen title. The window is destroyed before the next size. The two tests fill the
 * library differently, then require that no language has any fault.
 */
#include "ShellFixture.h"

#include "Views/ContentView.h"
#include "Views/ShellToolbar.h"
#include "Views/Sidebar.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QPushButton>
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

    // Replaced by each open and reset after each size, so no window survives into the next size or
    // language.
    std::unique_ptr<MainWindow> window;

    void open(QSize size)
    {
        window = std::make_unique<MainWindow>(*store, preferences);
        // Keeps a close from deleting the window that the unique_ptr owns.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(size);
        window->show();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // Clicks the centre of a sidebar row by its model row number. Rows of any type can be clicked
    // here, so the caller filters.
    void clickRow(int row)
    {
        Sidebar *sidebar = window->sidebar();
        const QRect rect = sidebar->visualRect(sidebar->rows()->index(row, 0));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
        drainEvents();
    }

    // A label for a fault message: the class name and then the accessible name, falling back to
    // the button text and then to the object name. The text is cut to 40 characters.
    static QString name(QWidget *w)
    {
        QString text = w->accessibleName();
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && text.isEmpty())
            text = button->text();
        if (text.isEmpty())
            text = w->objectName();
        return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(40));
    }

    // Checks only direct children that are visible in the bar and are not windows of their own.
    // Each is checked against the bar's rect and its own minimum size hint, and each pair is
    // checked for overlap.
    QStringList toolbarFaults() const
    {
        QStringList faults;
        ShellToolbar *bar = window->detail()->toolbar();
        QList<QWidget *> items;
        for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(bar) && !child->isWindow())
                items.append(child);
        }
        // Setting SWEEP_DEBUG prints each item's geometry and size hints, then each layout item,
        // to help read a fault. It changes no result.
        if (qEnvironmentVariableIsSet("SWEEP_DEBUG"))
            for (QWidget *w : items)
                std::cout << "DBG " << (qobject_cast<QWidget*>(w)->layout() ? 1 : 0) << name(w).toStdString() << " " << w->geometry().x() << "+" << w->width() << " min " << w->minimumSizeHint().width() << " pref " << w->sizeHint().width() << " bar " << bar->width() << std::endl;
        if (qEnvironmentVariableIsSet("SWEEP_DEBUG"))
            for (int i = 0; i < bar->layout()->count(); ++i) { auto *it = bar->layout()->itemAt(i); std::cout << "LAY " << i << " empty " << it->isEmpty() << " min " << it->minimumSize().width() << " pref " << it->sizeHint().width() << " geo " << it->geometry().width() << std::endl; }
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QRect a = items[i]->geometry();
            if (!bar->rect().contains(a))
                faults.append(QStringLiteral("toolbar: %1 outside the bar").arg(name(items[i])));
            const QSize minimum = items[i]->minimumSizeHint();
            // An invalid minimum size hint means the widget asks for no minimum, so only the
            // overlap and bounds checks apply to it.
            if (minimum.isValid() && a.width() < minimum.width())
                faults.append(QStringLiteral("toolbar: %1 squeezed to %2 of %3 px")
                                  .arg(name(items[i]))
                                  .arg(a.width())
                                  .arg(minimum.width()));
            // Starting j after i tests each pair once, so one overlap gives a single fault.
            for (qsizetype j = i + 1; j < items.size(); ++j) {
                if (a.intersects(items[j]->geometry()))
                    faults.append(QStringLiteral("toolbar: %1 overlaps %2").arg(name(items[i]), name(items[j])));
            }
        }
        return faults;
    }

    // Looks at every push button in the window that is visible and has text, including buttons
    // outside the current screen.
    QStringList buttonFaults() const
    {
        QStringList faults;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (!button->isVisibleTo(window.get()) || button->text().isEmpty())
                continue;
            QString text = button->text();
            // Removes mnemonic markers but keeps a literal ampersand. "&&" is parked as \x01, lone
            // "&" is dropped, then \x01 becomes "&". For example "&Save && Quit" is measured as
            // "Save & Quit".
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
            // Text width plus 10 px on each side. For example 60 px of text needs 80 px, or 100 px
            // with a 16 px icon, since an icon adds its width and 4.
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
        // A screen whose right edge lies past the right edge of the host column does not fit its
        // column.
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
        // A window wider than the size it was opened at counts as grown.
        if (window->width() != window->size().width() || window->width() > lastSize.width())
            faults.append(QStringLiteral("window: grew to %1 px").arg(window->width()));
        return faults;
    }

    // The size of the current pass, set by sweep before open and read by screenFaults.
    QSize lastSize;

    // Visits every destination at each size in each language; returns the faults, language by language.
    QMap<Lang, QStringList> sweep(const QList<QSize> &sizes)
    {
        QMap<Lang, QStringList> found;
        // The language is set on the store before each window opens, so every window starts in it.
        // found[lang] is created even when empty, so each language with at least one size gets an
        // entry.
        for (const Lang lang : Langs::allCases()) {
            store->setLang(lang);
            drainEvents();
            for (const QSize size : sizes) {
                lastSize = size;
                open(size);
                QStringList &faults = found[lang];
                const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
                // Elided labels are checked once per size, before any click, with the sidebar's
                // width in the message.
                for (const QString &label : window->sidebar()->elidedLabels())
                    faults.append(at + QStringLiteral("sidebar: \"%1\" elided at %2 px")
                                           .arg(label)
                                           .arg(window->sidebar()->width()));
                QStandardItemModel *rows = window->sidebar()->rows();
                for (int row = 0; row < rows->rowCount(); ++row) {
                    // Only destination rows are clicked. Rows of any other type are skipped.
                    if (Sidebar::RowType(rows->item(row)->data(Sidebar::rowTypeRole).toInt())
                        != Sidebar::RowType::destination)
                        continue;
                    clickRow(row);
                    // Faults are tagged with the size and the first 30 characters of the screen
                    // title, so a long mode name does not swamp the message.
                    const QString where = at + window->title().left(30) + QStringLiteral(": ");
                    for (const QString &fault : toolbarFaults() + buttonFaults() + screenFaults())
                        faults.append(where + fault);
                }
                // Destroys the window before the next size, and the events after it run any
                // deferred deletions.
                window.reset();
                drainEvents();
            }
        }
        // Prints each language's code with "fits" or its fault count, then the faults, so a
        // failing run shows everything found.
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

// Runs the sweep at both the minimum and the ideal window size.
TEST_F(LayoutSweep, EveryScreenFitsAtTheMinimumAndTheIdealSizeInEveryLanguage)
{
    // A library with every format, a duplicate, and modes with a long unbroken and a right-to-left name.
    for (const PluginFormat format : PluginFormats::allCases)
        install(format, QStringLiteral("Dup Delay"));
    // A second VST3 "Dup Delay" under Where::home makes a duplicate, along with one copy of it in
    // every format.
    install(PluginFormat::vst3, QStringLiteral("Dup Delay"), true, Where::home);
    install(PluginFormat::au, QStringLiteral("Chorus"), false);
    scan();
    const QSet<QString> member{store->items().constFirst().id};
    // A 300-character mode name with no break point tests the sidebar and the title at their
    // narrowest.
    store->createMode(QString(300, QLatin1Char('W')), member, std::nullopt, std::nullopt);
    store->createMode(QStringLiteral("\u05DE\u05E6\u05D1 \u05D4\u05E7\u05DC\u05D8\u05D4"), member, std::nullopt,
                      std::nullopt);
    drainEvents();

    const QMap<Lang, QStringList> found = sweep({MainWindow::minimumWindowSize, MainWindow::idealWindowSize});
    // One entry per language, ten in all, shows every language was swept.
    EXPECT_EQ(found.size(), 10);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_TRUE(it.value().isEmpty()) << Langs::code(it.key()).toStdString();
}

// Runs the sweep only at the minimum size, after a scan of an empty library.
TEST_F(LayoutSweep, AnEmptyLibraryFitsAtTheMinimumSize)
{
    // No plug-ins: the format filter has only "All", the table shows its placeholder.
    scan();
    const QMap<Lang, QStringList> found = sweep({MainWindow::minimumWindowSize});
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_TRUE(it.value().isEmpty()) << Langs::code(it.key()).toStdString();
}
