// A development window over a generated sample library: the Home dashboard with the toolbar, each phase of the
// apply sheet, and a sheet of the kit's pieces (badges, tiles, rows). For looking at the interface while the main
// window does not exist yet; it never touches the real plug-in folders.
//
//   velmor-shell-preview [--dark] [--lang de] [--view dashboard|confirm|working|launching|done|failed|kit|
//                        allon|sibelius|mode|picker|sibkeep|newmode|newmode-now|duplicates]
//                        [--size 1240x820] [--count 120]

#include "Model/PluginStore.h"
#include "Platform/Clock.h"
#include "Platform/ReferenceDate.h"
#include "SampleLibrary.h"
#include "Views/ApplySheet.h"
#include "Views/Cards.h"
#include "Views/ContentUnavailable.h"
#include "Views/ElidedLabel.h"
#include "Views/FormatTag.h"
#include "Views/DuplicatesView.h"
#include "Views/HomeView.h"
#include "Views/ModeDetailView.h"
#include "Views/NewModeSheet.h"
#include "Views/Label.h"
#include "Views/Layout.h"
#include "Views/PlainText.h"
#include "Views/ShellToolbar.h"
#include "Views/Symbols.h"
#include "Views/Theme.h"
#include "Views/UiSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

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

} // namespace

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
    parser.process(app);

    QApplication::setPalette(parser.isSet(QStringLiteral("dark")) ? Theme::darkPalette() : Theme::lightPalette());

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(root);
    QDir().mkpath(home);
    SampleLibrary::Options options;
    options.root = root;
    options.home = home;
    options.bundleCount = parser.value(QStringLiteral("count")).toInt();
    const SampleLibrary::Summary summary = SampleLibrary::generate(options);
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
    for (const QString &copy : copies)
        SampleLibrary::writeBundle(copy, QStringLiteral("com.example.copy"), QStringLiteral("1.0"), {}, false);

    PluginStore store(StoreServices::forPaths(Paths(root, home)));
    store.setLang(Langs::fromCode(parser.value(QStringLiteral("lang"))).value_or(Lang::en));
    store.scan(false);
    while (store.working())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    QHash<QString, qint64> sizes;
    store.computeSizes();
    while (store.computingSizes())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // A mode applied a while ago and one made for a host, so every kind of card shows.
    if (store.items().size() > 6) {
        QSet<QString> some;
        for (int i = 0; i < 5; ++i)
            some.insert(store.items()[i].id);
        store.createMode(QStringLiteral("Mixing <b>x</b> & Co"), some, std::nullopt, std::nullopt);
        store.createMode(QStringLiteral("Cubase"), some, std::nullopt, QStringLiteral("com.steinberg.cubase14"));
    }
    QCoreApplication::processEvents();

    const QString view = parser.value(QStringLiteral("view"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmor"));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(size.value(0).toInt(), size.value(1).toInt());

    ApplySheetDelays delays;
    delays.auHostMs = delays.otherHostMs = 600000;
    ApplySheetPresenter presenter(store, nullptr, delays);

    const QStringList screens{QStringLiteral("allon"), QStringLiteral("sibelius"), QStringLiteral("mode"),
                              QStringLiteral("picker"), QStringLiteral("sibkeep"), QStringLiteral("newmode"),
                              QStringLiteral("newmode-now"), QStringLiteral("duplicates")};
    if (view == QLatin1String("kit")) {
        layout->addWidget(kitPage(store));
    } else if (screens.contains(view)) {
        // The mode screens and their sheets, and the duplicates screen, over the sample library.
        auto *host = new ScreenHost(store);
        const QString modeId = store.modes().isEmpty() ? QString() : store.modes().last().id;
        Screen *screen = nullptr;
        if (view == QLatin1String("allon"))
            screen = new ModeDetailView(store, ModeKind::allOn());
        else if (view == QLatin1String("sibelius") || view == QLatin1String("sibkeep"))
            screen = new ModeDetailView(store, ModeKind::sibelius());
        else if (view == QLatin1String("duplicates"))
            screen = new DuplicatesView(store);
        else
            screen = new ModeDetailView(store, ModeKind::user(modeId));
        host->setScreen(screen, [&store, view] {
            return view == QLatin1String("duplicates") ? Pane::duplicates().shellTitle(store.lang()) : std::nullopt;
        });
        layout->addWidget(host);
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

    if (view != QLatin1String("dashboard") && view != QLatin1String("kit") && !screens.contains(view)) {
        // Three changes staged, two of them turning plug-ins on.
        int on = 0, off = 0;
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
