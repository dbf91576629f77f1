// A development window over a generated sample library: the Home dashboard with the toolbar, each phase of the
// apply sheet, and a sheet of the kit's pieces (badges, tiles, rows). For looking at the interface while the main
// window does not exist yet; it never touches the real plug-in folders.
//
//   velmor-shell-preview [--dark] [--lang de]
//                        [--view dashboard|confirm|working|launching|done|failed|kit|tray|settings|locations|
//                                library|library-compare|library-same|library-reset|table|allon|sibelius|mode|
//                                picker|sibkeep|newmode|newmode-now|duplicates]
//                        [--size 1240x820] [--count 120]
//                        [--screen diskusage [--tab 0..3] | findproblem [--phase ready|round|found|restoring]]

#include "Model/Diagnostics/ContentLibrary.h"
#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Model/Store/PluginStore.h"
#include "Platform/Clock.h"
#include "Platform/LoginItem.h"
#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"
#include "SampleLibrary.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Tools/ProblemFinderView.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/Settings.h"
#include <QTabWidget>
#include "Views/Home/HomeView.h"
#include "Views/Kit/DisclosureRow.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Tools/LibraryCheckView.h"
#include <QTableView>
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Views/Window/Screens.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// One row per plug-in format and four columns of tags; the two flags of each FormatTag follow the
// column heads on, off, on staged and off staged. The stretch on column 5 keeps the columns packed
// to the left when the window is wide.
QWidget *badgeGrid()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(8);
    const char *heads[] = {"on", "off", "on, staged", "off, staged"};
    for (int c = 0; c < 4; ++c)
        layout->addWidget(new Label(QString::fromLatin1(heads[c]), Theme::TextStyle::caption), 0, c + 1);
    int row = 1;
    for (PluginFormat format : PluginFormats::allCases) {
        layout->addWidget(new Label(PluginFormats::rawValue(format), Theme::TextStyle::callout), row, 0);
        layout->addWidget(new FormatTag(format, true, false), row, 1);
        layout->addWidget(new FormatTag(format, false, false), row, 2);
        layout->addWidget(new FormatTag(format, true, true), row, 3);
        layout->addWidget(new FormatTag(format, false, true), row, 4);
        ++row;
    }
    layout->setColumnStretch(5, 1);
    return grid;
}

// Twenty-seven tiles in rows of 14, so the second row holds 13. Colours repeat every eight tiles,
// and each tooltip shows its tile's symbol name.
QWidget *symbolSheet()
{
    const QStringList names{
        QStringLiteral("switch.2"), QStringLiteral("checkmark"), QStringLiteral("house"),
        QStringLiteral("puzzlepiece.extension"), QStringLiteral("power"), QStringLiteral("music.note.list"),
        QStringLiteral("slider.horizontal.3"), QStringLiteral("plus.circle"), QStringLiteral("internaldrive"),
        QStringLiteral("square.on.square"), QStringLiteral("stethoscope"), QStringLiteral("checkmark.shield"),
        QStringLiteral("arrow.clockwise"), QStringLiteral("questionmark.circle"),
        QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("checkmark.circle"), QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("xmark.circle.fill"), QStringLiteral("plus"), QStringLiteral("gearshape"),
        QStringLiteral("folder"), QStringLiteral("minus.circle"), QStringLiteral("trash"),
        QStringLiteral("waveform"), QStringLiteral("lock.fill"), QStringLiteral("no.such.symbol")};
    auto *sheet = new QWidget;
    auto *layout = new QGridLayout(sheet);
    layout->setSpacing(8);
    const Theme::SystemColor colors[] = {Theme::SystemColor::purple, Theme::SystemColor::green,
                                         Theme::SystemColor::teal,   Theme::SystemColor::pink,
                                         Theme::SystemColor::orange, Theme::SystemColor::blue,
                                         Theme::SystemColor::indigo, Theme::SystemColor::gray};
    for (int i = 0; i < names.size(); ++i) {
        auto *tile = new SymbolTile(names[i], colors[i % 8], 30);
        tile->setToolTip(names[i]);
        layout->addWidget(tile, i / 14, i % 14);
    }
    layout->setColumnStretch(14, 1);
    return sheet;
}

// Lays the kit out top to bottom: badges, symbols, a card section beside an empty-state card, then
// six mode cards. The text "<b>x</b> & Co" is used as both a row title and a card title, so the
// page shows how each place renders markup characters and an ampersand.
QWidget *kitPage(PluginStore &store)
{
    auto *page = new Page;
    page->addWidget(new SectionHeader(QStringLiteral("Format badges"), QStringLiteral("Every format on, off and staged.")));
    page->addWidget(badgeGrid());
    page->addWidget(new SectionHeader(QStringLiteral("Symbols"), std::nullopt));
    page->addWidget(symbolSheet());

    auto *columns = new Columns(16, false);
    auto *section = new CardSection(QStringLiteral("A card section"), QStringLiteral("A footer that explains what the rows above do, long enough to wrap onto a second line when the column is narrow."));
    section->addRowWithDivider(new ValueRow(QStringLiteral("<b>x</b> & Co"), QStringLiteral("12 KB")));
    auto *switchLabel = new Label(QStringLiteral("Refresh the list when plugins change"));
    section->addRowWithDivider(new SwitchRow(switchLabel, true));
    section->addRowWithDivider(new SwitchRow(new Label(QStringLiteral("Off switch")), false));
    // The path is far longer than the row and is elided in the middle, so its start and the bundle
    // name both stay visible.
    auto *elided = new ElidedLabel(QStringLiteral("/Library/Audio/Plug-Ins/Components/A very long vendor folder name/Another level/Plug-in with a long name.component"));
    elided->setElideMode(Qt::ElideMiddle);
    auto *pathRow = new CardRow;
    pathRow->row()->addWidget(elided, 1);
    section->addRowWithDivider(pathRow);
    columns->left()->addWidget(section);
    auto *unavailable = new ContentUnavailable(QStringLiteral("puzzlepiece.extension"), QStringLiteral("No plugins"),
                                               QStringLiteral("Nothing matches the search."));
    columns->right()->addWidget(new Card(unavailable));
    page->addWidget(columns);

    auto *grid = new CardGrid(210, 12);
    // Each card changes one field from a plain card: 0 has a markup title, 1 a long text, 2 every
    // format, 3 an orange "+3" badge and 4 a disabled primary button; 5 stays plain. colorIndex
    // runs from -2 to 3, so negative indices are shown too.
    for (int i = 0; i < 6; ++i) {
        ModeCard::Fields fields;
        PluginMode mode;
        mode.colorIndex = i - 2;
        fields.icon = modeIcon(mode, 34, *store.services().workspace);
        fields.title = i == 0 ? QStringLiteral("<b>x</b> & Co") : QStringLiteral("Mode %1").arg(i);
        fields.text = i == 1 ? QStringLiteral("A description that runs on and on, so that it needs four lines or more in a card of this width and makes its row taller.")
                             : QStringLiteral("Turns off: 12. Keeps on: 3.");
        fields.formats = i == 2 ? QList<PluginFormat>(PluginFormats::allCases.begin(), PluginFormats::allCases.end())
                                : QList<PluginFormat>{PluginFormat::au, PluginFormat::vst3};
        fields.badge = i == 3 ? QStringLiteral("+3") : QStringLiteral("On now");
        if (i == 3)
            fields.badgeTint = Theme::SystemColor::orange;
        fields.primary = QStringLiteral("Apply");
        fields.primaryDisabled = i == 4;
        grid->addCard(new ModeCard(std::move(fields)));
    }
    page->addWidget(grid);
    return page;
}


// The library check over the sample: a baseline a few plug-ins behind, host caches, and an exported list of
// "Studio Mac" that differs a little (or not at all) for the comparison.
struct LibraryPreview : FileDialogs {
    // openFile returns this path for every call; libraryPreview sets it after the export. The save
    // and folder dialogs always behave as cancelled.
    QString exportPath;
    std::optional<QString> openFile(QWidget *, const QString &, const QString &) override { return exportPath; }
    std::optional<QString> saveFile(QWidget *, const Save &) override { return std::nullopt; }
    std::optional<QString> openFolder(QWidget *, const QString &, const QString &) override { return std::nullopt; }
};

// Creates the parent folders, then writes content; a file that cannot be opened is skipped without
// any error.
void writeFile(const QString &path, const QByteArray &content = "cache")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Prepares the library check's inputs before building its screen: a baseline recorded with
// markChecked, two host cache files, and an export to compare against. The timers then drive the
// screen into the state the view name asks for.
LibraryCheckView *libraryPreview(PluginStore &store, LibraryCheck &check, LibraryPreview &dialogs,
                                 const QString &home, const QString &view)
{
    // The baseline leaves out the first three items, so they show as added since the check. It
    // also changes the versions of its items 0 and 7 to 1.0.0 and 1.1.0.
    QList<PluginItem> earlier = store.items().mid(3);
    for (int i = 0; i < 2 && i < earlier.size(); ++i)
        earlier[i * 7].version = QStringLiteral("1.%1.0").arg(i);
    // Two Retired Reverb entries exist only in the baseline, so they show as removed. The second
    // reuses gone with a new id and keeps version 2.0.
    PluginItem gone;
    gone.id = store.paths().system(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Retired Reverb.vst3"));
    gone.version = QStringLiteral("2.0");
    earlier.append(gone);
    gone.id = store.paths().system(QStringLiteral("/Library/Audio/Plug-Ins/Components/Retired Reverb.component"));
    earlier.append(gone);
    check.markChecked(earlier, store.includeAAX());

    // Host cache files under home, one for Cubase 14 and one for Sibelius, give the screen caches
    // to list and reset.
    writeFile(home + QStringLiteral("/Library/Preferences/Cubase 14/VST3 Cache/vst3plugins.xml"));
    writeFile(home + QStringLiteral("/Library/Application Support/Avid/Sibelius/PlogueEngine/plugins.cache"));

    // The export goes to the system temporary folder, outside dir, so it is not removed with the
    // sample library.
    const QString exportPath = QDir::tempPath() + QStringLiteral("/Velmor - Studio Mac.json");
    store.exportState(exportPath);
    // For library-compare the export is edited so the comparison finds differences; library-same
    // keeps it as exported, so both sides match.
    if (view == QLatin1String("library-compare")) {
        QFile file(exportPath);
        file.open(QIODevice::ReadOnly);
        QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        file.close();
        // Each removal shifts the later entries, so the four removed are exported entries 0, 6, 12
        // and 18.
        for (int i = 0; i < 4 && !list.isEmpty(); ++i)
            list.removeAt(i * 5);
        // Entries 0, 9 and 18 of the shortened list get versions 9.9.0 to 9.9.2, so they show as
        // changed.
        for (int i = 0; i < 3 && i < list.size(); ++i) {
            QJsonObject entry = list[i * 9].toObject();
            entry[QStringLiteral("version")] = QStringLiteral("9.9.%1").arg(i);
            list[i * 9] = entry;
        }
        // An entry found only in the export, with markup in its path.
        list.append(QJsonObject{{QStringLiteral("path"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/<b>Only There</b>.vst3")},
                                {QStringLiteral("enabled"), true}, {QStringLiteral("name"), QStringLiteral("Only There")},
                                {QStringLiteral("format"), QStringLiteral("VST3")}, {QStringLiteral("version"), QStringLiteral("1.0")}});
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(list).toJson());
    }
    // openFile now returns the export, so chooseCompareFile below loads it without a dialog.
    dialogs.exportPath = exportPath;
    store.setStatus(StatusMessage(), false);

    auto *screen = new LibraryCheckView(store, check, dialogs, Screens::desktopFileManager(store));
    if (view == QLatin1String("library-compare") || view == QLatin1String("library-same"))
        QTimer::singleShot(600, screen, [screen] {
            screen->chooseCompareFile();
            // The first change row open, as after a click.
            QTimer::singleShot(200, screen, [screen] {
                if (auto *row = screen->findChild<DisclosureRow *>(QStringLiteral("onlyHere")))
                    row->setExpanded(true);
                if (auto *row = screen->findChild<DisclosureRow *>(QStringLiteral("removed")))
                    row->setExpanded(true);
            });
        });
    // 600 ms after the loop starts, a reset is requested for the first listed cache, if there is
    // one.
    if (view == QLatin1String("library-reset"))
        QTimer::singleShot(600, screen, [screen] {
            if (!screen->caches().isEmpty())
                screen->requestReset(screen->caches().first());
        });
    return screen;
}

} // namespace

// Builds the sample library in a temporary folder and adds the extra bundles some views need. It
// then scans them into a PluginStore and shows the single window or screen that --view or --screen
// selects.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    UiSetup::prepare(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Dark palette.")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("Interface language code."), QStringLiteral("code"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("view"), QStringLiteral("What to show."), QStringLiteral("view"), QStringLiteral("dashboard")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1240x820")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Sample bundles."), QStringLiteral("n"), QStringLiteral("120")});
    parser.addOption({QStringLiteral("screen"), QStringLiteral("A tool screen: diskusage or findproblem."), QStringLiteral("screen")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Disk Usage tab."), QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("phase"), QStringLiteral("Find-problem phase."), QStringLiteral("phase"), QStringLiteral("ready")});
    parser.process(app);

    // The palette is set before any widget is created, so every widget starts with it.
    QApplication::setPalette(parser.isSet(QStringLiteral("dark")) ? Theme::darkPalette() : Theme::lightPalette());

    // root stands for "/" and home for the home folder; both are removed with dir when main
    // returns.
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(root);
    QDir().mkpath(home);
    SampleLibrary::Options options;
    options.root = root;
    options.home = home;
    // A count that is not a number reads as 0, which writes no random bundles; the Waves shells
    // and host applications are still written.
    options.bundleCount = parser.value(QStringLiteral("count")).toInt();
    const SampleLibrary::Summary summary = SampleLibrary::generate(options);
    if (parser.value(QStringLiteral("view")) == QLatin1String("table")) {
        // One product installed in three formats, for the table's mixed check box and the inspector's copies.
        const char *folders[][2] = {{"/Library/Audio/Plug-Ins/Components", "component"},
                                    {"/Library/Audio/Plug-Ins/VST3", "vst3"},
                                    {"/Library/Audio/Plug-Ins/CLAP", "clap"}};
        // Aurora Verb in three formats sharing one identifier, each with a universal executable of
        // two raw processor types.
        for (const auto &folder : folders)
            SampleLibrary::writeBundle(root + QString::fromLatin1(folder[0]) + QStringLiteral("/Aurora Verb.")
                                           + QString::fromLatin1(folder[1]),
                                       QStringLiteral("com.fabfilter.AuroraVerb"), QStringLiteral("2.1.0"),
                                       QString(), false, 4096, SampleLibrary::machOExecutable({0x01000007, 0x0100000c}));
    }
    // The notation program's playback engine, which the Sibelius screens show as always kept on.
    SampleLibrary::writeBundle(root + QStringLiteral("/Library/Audio/Plug-Ins/Components/NotePerformer.component"),
                               QStringLiteral("com.example.noteperformer"), QStringLiteral("4.0"), {}, false);
    // Copies installed twice or three times, for the duplicates screen.
    const QStringList copies{root + QStringLiteral("/Library/Audio/Plug-Ins/VST3/Twice Verb.vst3"),
                             home + QStringLiteral("/Library/Audio/Plug-Ins/VST3/Twice Verb.vst3"),
                             home + QStringLiteral("/Library/Audio/Plug-Ins/Components/NotePerformer.component"),
                             root + QStringLiteral("/Library/Audio/Plug-Ins/VST/Thrice Delay.vst"),
                             root + QStringLiteral("/Library/Audio/Plug-Ins/VST/Old/Thrice Delay.vst.disabled"),
                             home + QStringLiteral("/Library/Audio/Plug-Ins/VST/Thrice Delay.vst")};
    // Six copies share one identifier: Twice Verb in root and home, a second NotePerformer in
    // home, and Thrice Delay in root, in a root Old subfolder (disabled) and in home.
    for (const QString &copy : copies)
        SampleLibrary::writeBundle(copy, QStringLiteral("com.example.copy"), QStringLiteral("1.0"), {}, false);

    // Pro Reverb totals 2,400,000 bytes over three formats and Big Synth 650,000 over two; each
    // byte count becomes that executable's length.
    if (parser.value(QStringLiteral("screen")) == QLatin1String("diskusage")) {
        // A few products in several formats, so some copies are in formats the sample hosts do not load.
        const struct {
            const char *folder, *name;
            int bytes;
        } copies[] = {{"/Library/Audio/Plug-Ins/Components", "Pro Reverb.component", 300'000},
                      {"/Library/Audio/Plug-Ins/VST", "Pro Reverb.vst", 1'200'000},
                      {"/Library/Audio/Plug-Ins/VST3", "Pro Reverb.vst3", 900'000},
                      {"/Library/Audio/Plug-Ins/VST", "Big Synth.vst", 250'000},
                      {"/Library/Audio/Plug-Ins/VST3", "Big Synth.vst3", 400'000}};
        for (const auto &copy : copies)
            SampleLibrary::writeBundle(root + QString::fromUtf8(copy.folder) + QLatin1Char('/') + QString::fromUtf8(copy.name),
                                       QStringLiteral("com.fabfilter.copy"), QStringLiteral("1.0"), {}, false, copy.bytes);
    }
    PluginStore store(StoreServices::forPaths(Paths(root, home)));
    store.setLang(Langs::fromCode(parser.value(QStringLiteral("lang"))).value_or(Lang::en));
    // While the store reports work, the loop pumps events in slices of up to 20 ms. The extra
    // processEvents after it delivers anything still queued, so items() holds the sample before
    // anything below reads it.
    store.scan(false);
    while (store.working())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    QHash<QString, qint64> sizes;
    store.computeSizes();
    // Sizes are waited for the same way, by pumping events until the store stops computing.
    while (store.computingSizes())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // A mode applied a while ago and one made for a host, so every kind of card shows.
    if (store.items().size() > 6) {
        // The first five items make up both modes. The second is tied to the Cubase 14 identifier
        // of one generated host application, and as the last mode it is the one the mode views use
        // below.
        QSet<QString> some;
        for (int i = 0; i < 5; ++i)
            some.insert(store.items()[i].id);
        store.createMode(QStringLiteral("Mixing <b>x</b> & Co"), some, std::nullopt, std::nullopt);
        store.createMode(QStringLiteral("Cubase"), some, std::nullopt, QStringLiteral("com.steinberg.cubase14"));
    }
    QCoreApplication::processEvents();

    const QString view = parser.value(QStringLiteral("view"));
    // The size is split at "x", so "1240x820" gives 1240 and 820; a missing part reads as 0.
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmor"));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(size.value(0).toInt(), size.value(1).toInt());

    ApplySheetDelays delays;
    // Both host delays of the apply sheet are set to 600,000 ms, ten minutes.
    delays.auHostMs = delays.otherHostMs = 600000;
    ApplySheetPresenter presenter(store, nullptr, delays);

    // These three views return from main through their own app.exec, so everything below is
    // skipped; the objects on this stack stay alive while that loop runs.
    if (view == QLatin1String("tray") || view == QLatin1String("settings") || view == QLatin1String("locations")) {
        AppPreferences preferences(store.services().defaults);
        XdgAutostartLoginItem login(dir.path() + QStringLiteral("/autostart"), QCoreApplication::applicationFilePath());
        QtFileDialogs dialogs;
        if (view == QLatin1String("tray")) {
            // The tray view only pops the menu up at (60, 60); the main window is never shown.
            MenuBarMenu tray(store, {});
            tray.menu()->popup(QPoint(60, 60));
            return app.exec();
        }
        SettingsWindow settings(store, preferences, login, dialogs);
        if (view == QLatin1String("locations"))
            settings.tabs()->setCurrentIndex(1);
        settings.move(60, 60);
        settings.show();
        return app.exec();
    }

    // These views are handled together by the mode and duplicates branch below and are left out of
    // the apply-sheet staging at the end.
    const QStringList screens{QStringLiteral("allon"), QStringLiteral("sibelius"), QStringLiteral("mode"),
                              QStringLiteral("picker"), QStringLiteral("sibkeep"), QStringLiteral("newmode"),
                              QStringLiteral("newmode-now"), QStringLiteral("duplicates")};
    LibraryCheck check(store.services().defaults, store.services().clock);
    LibraryPreview dialogs;
    // --screen wins over --view: a tool screen is shown whatever --view says, and the apply-sheet
    // staging below runs only when --screen is empty.
    const QString screen = parser.value(QStringLiteral("screen"));
    if (screen == QLatin1String("diskusage")) {
        // Two vendors' content folders, so the Libraries tab has something to measure.
        const QList<ContentLibrary> table = ContentLibrary::table(store.paths());
        // Up to three content folders get 3, 6 and 9 million bytes.
        for (int i = 0; i < 3 && i < table.size(); ++i) {
            QDir().mkpath(table[i].paths.first());
            QFile file(table[i].paths.first() + QStringLiteral("/content.bin"));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray((i + 1) * 3'000'000, 'x'));
        }
        // Only the first two hosts count, so the copies in the formats of the others show.
        QStringList off;
        const QList<HostApp> hosts = HostApp::installedForFormats(*store.services().workspace);
        // Every installed host from the third on is listed, sorted and comma-joined under the
        // diskAppsOff default.
        for (int i = 2; i < hosts.size(); ++i)
            off.append(hosts[i].id);
        off.sort();
        store.services().defaults->setString(QStringLiteral("diskAppsOff"), off.join(QLatin1Char(',')));
        auto *host = new ScreenHost(store);
        auto *disk = new DiskUsageView(store, Screens::desktopFileManager(store));
        // --tab picks the Disk Usage tab; a value that is not a number gives 0.
        disk->tabs()->setCurrentIndex(parser.value(QStringLiteral("tab")).toInt());
        host->setScreen(disk, [&store] { return Pane::diskUsage().shellTitle(store.lang()); });
        layout->addWidget(host);
    } else if (screen == QLatin1String("findproblem")) {
        ProblemFinder &finder = ProblemFinder::shared(store.services().defaults);
        auto *host = new ScreenHost(store);
        auto *find = new ProblemFinderView(store);
        const QList<PluginItem> items = store.items();
        // The reader ignores its arguments and returns the same result every time. It reports
        // every item as checked, a fixed date, up to eleven blocked ids and the uppercased name of
        // the first enabled VST3 as stuck. Blocked ids come from indices i·3 wrapped by the item
        // count. With ten items these are 0, 3, 6, 9, 2, 5, 8, 1, 4, 7, 0, so an id can repeat.
        find->setLogReader([items](const HostApp &, const QList<PluginItem> &) {
            ScanLogResult log;
            log.checked = items.size();
            log.date = QDateTime(QDate(2025, 3, 4), QTime(9, 15));
            QStringList blocked;
            for (int i = 0; i < 11 && i < items.size(); ++i)
                blocked.append(items[i * 3 % items.size()].id);
            log.blocked = blocked;
            for (const PluginItem &item : items) {
                if (item.enabled && item.format == PluginFormat::vst3) {
                    log.stuck = item.name.toUpper();
                    break;
                }
            }
            return std::optional<ScanLogResult>(log);
        });
        host->setScreen(find, [&store] { return Pane::problemFinder().shellTitle(store.lang()); });
        layout->addWidget(host);
        const QString phase = parser.value(QStringLiteral("phase"));
        // ready leaves the finder idle, and round starts a session with Cubase 14. found also
        // answers "fine" until a plug-in is found or the session ends, and restoring then finishes
        // the session as well. Nothing is started when Cubase 14 is not installed.
        if (phase != QLatin1String("ready")) {
            if (auto cubase = HostApp::find(*store.services().workspace, QStringLiteral("com.steinberg.cubase14"))) {
                finder.start(*cubase, store);
                if (phase != QLatin1String("round")) {
                    while (finder.session() && !finder.session()->foundID)
                        finder.answer(ProblemFinder::Answer::fine, store);
                }
                if (phase == QLatin1String("restoring"))
                    finder.finish(true, store);
                store.setShowApply(false);
            }
        }
    } else if (view == QLatin1String("kit")) {
        layout->addWidget(kitPage(store));
    } else if (view.startsWith(QLatin1String("library"))) {
        auto *host = new ScreenHost(store);
        host->setScreen(libraryPreview(store, check, dialogs, home, view),
                        [&store] { return Pane::libraryCheck().shellTitle(store.lang()); });
        layout->addWidget(host);
    } else if (view == QLatin1String("table")) {
        // The plug-in table with one product partly switched off (a mixed check box, staged badges) and selected.
        auto *host = new ScreenHost(store);
        auto *table = new PluginTableView(store, PluginTableServices{});
        host->setScreen(table, [&store] { return Pane::all().shellTitle(store.lang()); });
        layout->addWidget(host);
        // Stages the VST3 copy of Aurora Verb off and keeps its AU copy for Sibelius. The events
        // processed next let the table catch up before its row is looked up by lowercase name.
        for (const PluginItem &item : store.items()) {
            if (item.name == QLatin1String("Aurora Verb") && item.format == PluginFormat::vst3)
                store.setDesired(item, false);
            if (item.name == QLatin1String("Aurora Verb") && item.format == PluginFormat::au)
                store.setSibeliusKeep({item.id}, true);
        }
        QCoreApplication::processEvents();
        const int row = table->model()->rowOf(QStringLiteral("aurora verb"));
        // rowOf returns a negative row when the product is not in the table, for instance when its
        // bundles failed to write.
        if (row >= 0) {
            table->table()->selectRow(row);
            table->table()->scrollTo(table->model()->index(row, 0));
        }
    } else if (screens.contains(view)) {
        // The mode screens and their sheets, and the duplicates screen, over the sample library.
        auto *host = new ScreenHost(store);
        // This is the Cubase mode created above, or empty when the library had six items or fewer.
        const QString modeId = store.modes().isEmpty() ? QString() : store.modes().last().id;
        Screen *screen = nullptr;
        if (view == QLatin1String("allon"))
            screen = new ModeDetailView(store, ModeKind::allOn());
        else if (view == QLatin1String("sibelius") || view == QLatin1String("sibkeep"))
            screen = new ModeDetailView(store, ModeKind::sibelius());
        else if (view == QLatin1String("duplicates"))
            screen = new DuplicatesView(store, Screens::desktopFileManager(store));
        else
            screen = new ModeDetailView(store, ModeKind::user(modeId));
        // Only the duplicates screen gets a shell title from this function.
        host->setScreen(screen, [&store, view] {
            return view == QLatin1String("duplicates") ? Pane::duplicates().shellTitle(store.lang()) : std::nullopt;
        });
        layout->addWidget(host);
        // Half a second after the loop starts, picker and sibkeep open the plug-in editor; those
        // views are built as a ModeDetailView above, which the cast relies on. newmode opens a
        // new-mode sheet over the window, and newmode-now also switches it to the from-now kind.
        QTimer::singleShot(500, screen, [screen, view, &store, &window] {
            if (view == QLatin1String("picker") || view == QLatin1String("sibkeep")) {
                static_cast<ModeDetailView *>(screen)->editPlugins();
            } else if (view.startsWith(QLatin1String("newmode"))) {
                auto *sheet = new NewModeSheet(store, std::nullopt, &window);
                sheet->open();
                if (view == QLatin1String("newmode-now"))
                    sheet->setKind(NewModeSheet::Kind::fromNow);
            }
        });
    } else {
        auto *host = new ScreenHost(store);
        host->setScreen(new HomeView(store, [](const Pane &) {}, [](const std::optional<HostApp> &) {}),
                        [&store] { return Pane::dashboard().shellTitle(store.lang()); });
        layout->addWidget(host);
    }
    window.show();
    presenter.setWindow(&window);

    // This branch runs for confirm, working, launching, done, failed and any unknown view name,
    // when --screen is empty; the apply sheet then opens over the home view.
    if (screen.isEmpty() && view != QLatin1String("dashboard") && view != QLatin1String("kit")
        && !view.startsWith(QLatin1String("library")) && view != QLatin1String("table") && !screens.contains(view)) {
        // Three changes staged, two of them turning plug-ins on.
        int on = 0, off = 0;
        // Walks the items in order, staging the first two that are off to turn on and the first
        // one that is on to turn off.
        for (const PluginItem &item : store.items()) {
            if (!item.enabled && on < 2) {
                store.setDesired(item, true);
                ++on;
            } else if (item.enabled && off < 1) {
                store.setDesired(item, false);
                ++off;
            }
        }
        if (view == QLatin1String("launching")) {
            if (auto cubase = HostApp::find(*store.services().workspace, QStringLiteral("com.steinberg.cubase14")))
                store.setOpenAfterApply(*cubase);
        }
        if (view == QLatin1String("working")) {
            // The rescan after the renames never finishes, so the sheet stays in its working phase.
            store.setWalkFunction([](const QStringList &, bool) {
                QThread::sleep(3600);
                return PluginStore::WalkResult{};
            });
        }
        if (view == QLatin1String("failed")) {
            // One bundle vanishes before the apply, so its rename fails.
            for (auto it = store.pending().cbegin(); it != store.pending().cend(); ++it) {
                for (const PluginItem &item : store.items()) {
                    if (item.id == it.key())
                        QDir(item.currentPath).removeRecursively();
                }
                break;
            }
        }
        // Asks for the apply sheet. For every view except confirm, each sheet that opens has its
        // apply button clicked 300 ms later, so it moves past confirmation into the phase the view
        // names.
        store.setShowApply(true);
        if (view != QLatin1String("confirm")) {
            QObject::connect(&presenter, &ApplySheetPresenter::sheetOpened, &app, [](ApplySheet *sheet) {
                QTimer::singleShot(300, sheet, [sheet] { sheet->applyButton()->click(); });
            });
        }
    }
    Q_UNUSED(summary);
    return app.exec();
}
