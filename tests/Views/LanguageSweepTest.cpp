/*
 * Switches the interface to German while the main window, the settings window, the About window
 * and a tray menu are all open, and checks that none of them still shows an English-only text. The
 * shell's composed texts (the quit notice, the no-results title and hint, the settings command)
 * are also checked against fixed wordings. LanguageSweep gathers every shown string into texts by
 * walking widgets, then their actions and submenus, recursively. englishOnly builds the set of
 * texts that would reveal an untranslated string. The sweep must run only after the language
 * change has been drained, because it reads each text as it stands at that moment.
 */
#include "ShellFixture.h"

#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/Settings.h"
#include "Views/Window/Sidebar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Each entry in texts reads "where kind: text", for example "settings tab: …". A failing
// expectation therefore names the window and the kind of widget the text came from.
struct LanguageSweep : ShellFixture, ::testing::Test {
    QStringList texts;

    // Records an action's text, then its tooltip, then every action of its submenu under the same
    // label, so nested menu items are reached at any depth.
    void addAction(QAction *action, const QString &where)
    {
        texts.append(where + QStringLiteral(" action: ") + action->text());
        // By default QAction's tooltip is its text, so a tooltip equal to the text would only
        // repeat the entry.
        if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
            texts.append(where + QStringLiteral(" action tooltip: ") + action->toolTip());
        if (QMenu *menu = action->menu()) {
            for (QAction *child : menu->actions())
                addAction(child, where);
        }
    }

    // findChildren is recursive by default, so every descendant is visited. One widget can add
    // several entries, for instance a button that also carries a tooltip and actions.
    void sweep(QWidget *root, const QString &where)
    {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren does not include root itself, so root is prepended to have its window
        // title, tooltip and actions swept too.
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            // Only a top-level widget shows its window title.
            if (w->isWindow())
                texts.append(where + QStringLiteral(" window title: ") + w->windowTitle());
            if (!w->toolTip().isEmpty())
                texts.append(where + QStringLiteral(" tooltip: ") + w->toolTip());
            if (auto *label = qobject_cast<QLabel *>(w))
                texts.append(where + QStringLiteral(" label: ") + label->text());
            if (auto *label = qobject_cast<ElidedLabel *>(w))
                texts.append(where + QStringLiteral(" label: ") + label->text());
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                texts.append(where + QStringLiteral(" button: ") + button->text());
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    texts.append(where + QStringLiteral(" tab: ") + tabs->tabText(i));
            }
            // Sidebar rows are items of a model painted by the view, not widgets of their own, so
            // they are read through rowTexts.
            if (auto *sidebar = qobject_cast<Sidebar *>(w)) {
                for (const QString &row : sidebar->rowTexts())
                    texts.append(where + QStringLiteral(" sidebar: ") + row);
            }
            // Actions attached to a widget (context menus, toolbar actions) are recorded under the
            // widget's label.
            for (QAction *action : w->actions())
                addAction(action, where);
        }
    }

    // The English texts a German interface must not show: those that differ in German and are no German text of
    // their own ("Start" is German for Home), nor one of the fixed names of the menus.
    static QSet<QString> englishOnly()
    {
        QSet<QString> english;
        QSet<QString> german{QStringLiteral("Plugins"), QStringLiteral("Velmor"), QStringLiteral("Sibelius")};
        // Every German text is allowed. When a key's English text differs from its German one,
        // both the English text and its form with a trailing ellipsis are forbidden. A key whose
        // two texts agree forbids nothing.
        for (LKey key : LKeys::allCases()) {
            const QString en = loc(key, Lang::en);
            german.insert(loc(key, Lang::de));
            if (en != loc(key, Lang::de)) {
                english.insert(en);
                english.insert(en + QStringLiteral("…"));
            }
        }
        // This removal runs only after all keys are gathered, because the German text matching an
        // English one may belong to a later key. An English word that is also some German text, or
        // one of the fixed names, stays allowed.
        for (const QString &text : german) {
            english.remove(text);
            english.remove(text + QStringLiteral("…"));
        }
        return english;
    }
};

} // namespace

TEST_F(LanguageSweep, GermanReachesEveryTextOfBothWindowsAndTheTrayMenu)
{
    // One VST3 plug-in, a scan and a mode holding it give the library content and the sidebar a
    // mode row to show.
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    store->createMode(QStringLiteral("Tracking"), {alpha}, std::nullopt, std::nullopt);
    VelmorApp app(*store, preferences, appServices());
    app.start();
    // The sweep waits until the store is idle, so windows are not read while they are still being
    // filled.
    waitFor([this] { return !store->working(); });
    app.showSettings();
    app.showAbout();
    MenuBarMenu tray(*store, {});
    // The login item is made to fail with EACCES before the switch is clicked, so the settings
    // window shows a failure label. That label is checked in German at the end.
    login->failWith = LoginItem::Failure{QStringLiteral("/autostart/velmor.desktop"), EACCES};
    app.settingsWindow()->general()->openAtLoginSwitch()->click();
    drainEvents();

    // Switched while everything is open, as the user does it in the settings window.
    QComboBox *picker = app.settingsWindow()->general()->languagePicker();
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice. The
    // signal is emitted by hand so the same handler a real pick reaches runs.
    const int german = picker->findData(int(Lang::de));
    picker->setCurrentIndex(german);
    emit picker->activated(german);
    drainEvents();
    // An assertion, so that no sweep runs over texts that are still English.
    ASSERT_EQ(store->lang(), Lang::de);

    sweep(app.mainWindow(), QStringLiteral("main"));
    sweep(app.settingsWindow(), QStringLiteral("settings"));
    sweep(app.aboutWindow(), QStringLiteral("about"));
    // The menu bar and tray actions get their own labels, so the spot checks below can find "tray
    // action: …".
    for (QAction *action : app.mainWindow()->menuBar()->actions())
        addAction(action, QStringLiteral("menu bar"));
    for (QAction *action : tray.menu()->actions())
        addAction(action, QStringLiteral("tray"));

    const QSet<QString> english = englishOnly();
    // The About window's credits are English in every language.
    const QString credits = loc(LKey::aboutTagline, Lang::en);
    int checked = 0;
    for (const QString &entry : texts) {
        // The first ": " ends the prefix: "main label: Modes: 2" gives "Modes: 2", even when the
        // text itself contains a colon.
        const QString text = entry.mid(entry.indexOf(QStringLiteral(": ")) + 2);
        // Empty texts, such as icon-only buttons, and the English credits are neither checked nor
        // counted.
        if (text.isEmpty() || text == credits)
            continue;
        ++checked;
        EXPECT_FALSE(english.contains(text)) << entry.toStdString();
    }
    // Guards against a sweep that reached almost nothing and so passed the loop above vacuously.
    EXPECT_GT(checked, 60);
    // Spot checks that particular places were reached in German: a settings tab, the tray's quit
    // action, a sidebar row whose name is not translated, and the login failure with its path and
    // the error message.
    EXPECT_TRUE(texts.contains(QStringLiteral("settings tab: ") + loc(LKey::general, Lang::de)));
    EXPECT_TRUE(texts.contains(QStringLiteral("tray action: ") + loc(LKey::quitVelmor, Lang::de)));
    EXPECT_TRUE(texts.contains(QStringLiteral("main sidebar: Sibelius")));
    EXPECT_TRUE(texts.contains(QStringLiteral("settings label: ") + locf(LKey::loginFailed, Lang::de, {QStringLiteral("Zugriff verweigert"), QStringLiteral("/autostart/velmor.desktop")})));
}

// Reviewed wordings: French "quitter" takes an object; the German table never says an/aus.
TEST(ShellTexts, ReviewedWordingsKeepTheirMeaning)
{
    EXPECT_EQ(ShellTexts::quitWhenApplied(Lang::fr),
              QStringLiteral("Velmor se fermera dès que les modifications seront appliquées."));
    EXPECT_EQ(ShellTexts::switchedOff(Lang::de), QStringLiteral("deaktiviert"));
}

TEST(ShellTexts, NoResultsTakesTheSearchTextAsItStandsInEveryLanguage)
{
    // Each case is a language, a search text and the exact title expected.
    struct Case {
        Lang lang;
        QString search;
        QString title;
    };
    // Placeholders and markup in the search text must come out verbatim, with no second arg()
    // substitution and no rich-text reading.
    const QString odd = QStringLiteral("%1 %2 <b>x</b>");
    const QList<Case> cases{
        {Lang::en, QString(), QStringLiteral("No Results")},
        {Lang::en, QStringLiteral("zzz"), QStringLiteral("No Results for \u201Czzz\u201D")},
        {Lang::en, odd, QStringLiteral("No Results for \u201C") + odd + QStringLiteral("\u201D")},
        {Lang::de, QStringLiteral("zzz"), QStringLiteral("Keine Ergebnisse f\u00FCr \u201Ezzz\u201C")},
        {Lang::fr, QStringLiteral("zzz"), QStringLiteral("Aucun r\u00E9sultat pour \u00AB\u00A0zzz\u00A0\u00BB")},
        // Each language's own quotation marks, as its table texts use them.
        {Lang::es, QStringLiteral("zzz"), QStringLiteral("No hay resultados para \u00ABzzz\u00BB")},
        {Lang::it, QStringLiteral("zzz"), QStringLiteral("Nessun risultato per \u00ABzzz\u00BB")},
        {Lang::ja, QStringLiteral("zzz"), QStringLiteral("\u300Czzz\u300D\u306E\u7D50\u679C\u306A\u3057")},
    };
    // An empty search text gives the plain title, with no quotation marks.
    for (const Case &c : cases)
        EXPECT_EQ(ShellTexts::noResultsTitle(c.lang, c.search), c.title) << c.search.toStdString();
    // Every language has its own title, search title and hint.
    QSet<QString> titles, searchTitles, hints;
    for (const Lang lang : Langs::allCases()) {
        titles.insert(ShellTexts::noResultsTitle(lang, {}));
        searchTitles.insert(ShellTexts::noResultsTitle(lang, QStringLiteral("q")));
        hints.insert(ShellTexts::noResultsHint(lang));
    }
    // A set of ten entries means the ten languages each have a different text, so none of them
    // falls back to another language's wording.
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(searchTitles.size(), 10);
    EXPECT_EQ(hints.size(), 10);
    EXPECT_EQ(ShellTexts::noResultsHint(Lang::en), QStringLiteral("Check the spelling or try a new search."));
    // The German table addresses the user as "Sie"; Portugal's word for settings is the table's "definições".
    EXPECT_EQ(ShellTexts::noResultsHint(Lang::de),
              QStringLiteral("\u00DCberpr\u00FCfen Sie die Schreibweise oder versuchen Sie es mit einer neuen Suche."));
    EXPECT_EQ(ShellTexts::settingsCommand(Lang::pt), QStringLiteral("Defini\u00E7\u00F5es\u2026"));
}
