#include "Views/Kit/Cards.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>

#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

TEST(Theme, ModeColorMapsEveryIndexIntoTheSixColours)
{
    struct Case {
        qint64 index;
        int expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {7, 1}, {13, 1}, {-1, 5},
                          {-6, 0}, {-7, 5}, {-12, 0},
                          {std::numeric_limits<qint64>::max(), int(std::numeric_limits<qint64>::max() % 6)},
                          {std::numeric_limits<qint64>::min(), int((std::numeric_limits<qint64>::min() % 6) + 6) % 6},
                          {std::numeric_limits<int>::min(), int((qint64(std::numeric_limits<int>::min()) % 6) + 6) % 6}};
    for (const Case &c : cases)
        EXPECT_EQ(Theme::modeColor(c.index), Theme::modeColors()[c.expected]) << c.index;
}

TEST(Theme, BrandVioletIsItsOwnColourNotModeColourZero)
{
    EXPECT_NE(Theme::brandViolet(), Theme::modeColors()[0]);
    EXPECT_NEAR(Theme::brandViolet().greenF(), 0.361, 0.001);
    EXPECT_NEAR(Theme::modeColors()[0].greenF(), 0.36, 0.001);
}

TEST(Theme, SystemColoursFollowTheLightOrDarkPalette)
{
    const QPalette light = Theme::lightPalette();
    const QPalette dark = Theme::darkPalette();
    EXPECT_FALSE(Theme::isDark(light));
    EXPECT_TRUE(Theme::isDark(dark));
    EXPECT_NE(Theme::color(Theme::SystemColor::blue, light), Theme::color(Theme::SystemColor::blue, dark));
    // AAX and the staged outline share one orange.
    EXPECT_EQ(Theme::formatColor(PluginFormat::aax, dark), Theme::color(Theme::SystemColor::orange, dark));
}

TEST(Theme, ContrastRatioAndCompositeFollowTheGuidelinesArithmetic)
{
    EXPECT_NEAR(Theme::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Theme::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9) << "the order does not matter";
    EXPECT_NEAR(Theme::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // Opacity is ignored by the ratio: a colour is composited first.
    EXPECT_EQ(Theme::composite(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
    EXPECT_EQ(Theme::composite(QColor(0, 0, 0, 255), Qt::white), QColor(Qt::black));
    const QColor half = Theme::composite(QColor(0, 0, 0, 128), Qt::white);
    EXPECT_NEAR(half.red(), 127, 1);
    EXPECT_EQ(half.alpha(), 255);
}

TEST(Theme, AReadableShadeKeepsTheHueAndMovesAwayFromTheBackgroundsOnlyAsFarAsNeeded)
{
    const QColor orange(255, 149, 0);
    // Readable already: unchanged.
    EXPECT_EQ(Theme::readableShade(orange, {Qt::black}), orange);
    // On light backgrounds darker, on dark ones lighter; both the same hue and saturation.
    const QColor onLight = Theme::readableShade(orange, {Qt::white, QColor(0xEC, 0xEC, 0xEC)});
    const QColor onDark = Theme::readableShade(QColor(0, 122, 255), {QColor(0x33, 0x33, 0x35)});
    EXPECT_LT(onLight.lightnessF(), orange.lightnessF());
    EXPECT_GT(onDark.lightnessF(), QColor(0, 122, 255).lightnessF());
    EXPECT_NEAR(onLight.hslHueF(), orange.hslHueF(), 0.01);
    EXPECT_NEAR(onDark.hslHueF(), QColor(0, 122, 255).hslHueF(), 0.01);
    // Against every background, the darkest of them decides; and no further than needed (one step of lightness
    // back would no longer read).
    EXPECT_GE(Theme::contrastRatio(onLight, QColor(0xEC, 0xEC, 0xEC)), Theme::textContrast);
    EXPECT_LT(Theme::contrastRatio(onLight.lighter(106), QColor(0xEC, 0xEC, 0xEC)), Theme::textContrast);
    // A background no shade reads on gives the furthest shade there is.
    EXPECT_EQ(Theme::readableShade(QColor(128, 128, 128), {QColor(60, 60, 60)}, 21), QColor(Qt::white));
    EXPECT_EQ(Theme::readableShade(QColor(128, 128, 128), {QColor(200, 200, 200)}, 21), QColor(Qt::black));
    // A grey stays grey.
    const QColor grey = Theme::readableShade(QColor(150, 150, 150), {Qt::white});
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
}

// Every text the program paints in one of its colours reads at 4.5:1 on each surface it can lie on, in both
// appearances: the format badges (on and off, on their tinted fill), the system colours used as text, the grey of
// secondary text, and white on the chosen row's violet. The hues stay those of the system colours.
TEST(Theme, EveryColouredTextReadsOnEverySurfaceInBothAppearances)
{
    const Theme::SystemColor textColours[] = {Theme::SystemColor::purple, Theme::SystemColor::green,
                                              Theme::SystemColor::teal,   Theme::SystemColor::pink,
                                              Theme::SystemColor::orange, Theme::SystemColor::blue,
                                              Theme::SystemColor::indigo, Theme::SystemColor::gray,
                                              Theme::SystemColor::red};
    for (const bool dark : {false, true}) {
        const QPalette palette = dark ? Theme::darkPalette() : Theme::lightPalette();
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QList<QColor> surfaces = Theme::textSurfaces(palette);
        ASSERT_EQ(surfaces.size(), 4);
        for (const PluginFormat format : PluginFormats::allCases) {
            for (const bool on : {true, false}) {
                const QString where = look + QLatin1Char(' ') + PluginFormats::rawValue(format)
                                      + (on ? QStringLiteral(" on") : QStringLiteral(" off"));
                QColor fill = Theme::formatColor(format, palette);
                fill.setAlphaF(on ? 0.16f : 0.06f);
                const QColor label = Theme::formatTextColor(format, on, palette);
                for (const QColor &surface : surfaces)
                    EXPECT_GE(Theme::contrastRatio(label, Theme::composite(fill, surface)), Theme::textContrast)
                        << where.toStdString() << " on " << surface.name().toStdString();
                if (on) {
                    EXPECT_NEAR(label.hslHueF(), Theme::formatColor(format, palette).hslHueF(), 0.01)
                        << where.toStdString();
                }
            }
        }
        for (const Theme::SystemColor which : textColours) {
            const QColor text = Theme::textColor(which, palette);
            for (const QColor &surface : surfaces)
                EXPECT_GE(Theme::contrastRatio(text, surface), Theme::textContrast)
                    << look.toStdString() << " colour " << int(which) << " on " << surface.name().toStdString();
            const QColor hue = Theme::color(which, palette);
            if (hue.hslSaturationF() > 0.05) {
                EXPECT_NEAR(text.hslHueF(), hue.hslHueF(), 0.01) << look.toStdString() << " colour " << int(which);
            }
        }
        for (const QColor &surface : surfaces)
            EXPECT_GE(Theme::contrastRatio(Theme::composite(Theme::secondaryLabel(palette), surface), surface),
                      Theme::textContrast)
                << look.toStdString() << " secondary on " << surface.name().toStdString();
        // Still a fainter text than the main one.
        EXPECT_LT(Theme::secondaryLabel(palette).alphaF(), 1.0) << look.toStdString();
        EXPECT_GE(Theme::contrastRatio(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)),
                  Theme::textContrast)
            << look.toStdString();
    }
    EXPECT_GE(Theme::contrastRatio(Qt::white, Theme::accentFill()), Theme::textContrast);
    EXPECT_NEAR(Theme::accentFill().hslHueF(), Theme::brandViolet().hslHueF(), 0.01);
    // Where the colour reads already it is the system colour itself: dark orange text is the dark orange.
    EXPECT_EQ(Theme::textColor(Theme::SystemColor::orange, Theme::darkPalette()),
              Theme::color(Theme::SystemColor::orange, Theme::darkPalette()));
}

TEST(FormatTag, KeepsItsFullSizeInANarrowRow)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tag = new FormatTag(PluginFormat::waves, false, true);
    layout->addWidget(tag);
    layout->addWidget(new FormatTag(PluginFormat::vst3, true, false));
    row.resize(20, 30);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(tag->size(), FormatTag::badgeSize(PluginFormat::waves));
    const QFontMetrics fm(Theme::font(Theme::TextStyle::caption2, QFont::DemiBold));
    EXPECT_GE(tag->width(), fm.horizontalAdvance(QStringLiteral("Waves")) + 12);
}

TEST(FormatTag, PaintFunctionDrawsWithoutAWidget)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    FormatTag::paint(painter, QPoint(4, 4), PluginFormat::aax, true, true, Theme::lightPalette());
    painter.end();
    const QSize size = FormatTag::badgeSize(PluginFormat::aax);
    // The outline's orange is on the badge's left edge; nothing is drawn beyond the badge.
    EXPECT_NE(image.pixelColor(4, 4 + size.height() / 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(4 + size.width() + 2, 4 + size.height() / 2), QColor(Qt::white));
}

TEST(Symbols, EveryNameGivesAGlyphAndUnknownNamesANeutralOne)
{
    const QStringList names{QStringLiteral("power"), QStringLiteral("slider.horizontal.3"), QStringLiteral("switch.2"),
                            QStringLiteral("checkmark.circle"), QStringLiteral("no.such.symbol"), QString()};
    for (const QString &name : names) {
        const QImage image = Symbols::pixmap(name, Qt::red, 24).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 0) {
                    ++inked;
                    EXPECT_GT(c.red(), c.green()) << name.toStdString(); // tinted, whatever the source
                }
            }
        }
        EXPECT_GT(inked, 10) << name.toStdString();
    }
    EXPECT_EQ(Symbols::source(QStringLiteral("no.such.symbol")), Symbols::Source::neutral);
    EXPECT_EQ(Symbols::source(QStringLiteral("slider.horizontal.3")), Symbols::Source::drawn);
}

TEST(AppIcons, TheProgramsIconIsDrawnInEverySizeAndGreyWhenDisabled)
{
    // Drawn when a size is asked for, not up front.
    const QIcon icon = AppIcons::application();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.availableSizes().isEmpty()) << "window systems choose the window's icon among these";
    for (const int side : {16, 34, 64, 256}) {
        const QImage normal = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(normal.size(), QSize(side, side));
        EXPECT_GT(qAlpha(normal.pixel(side / 2, side / 2)), 0) << side;
        const QImage disabled = icon.pixmap(QSize(side, side), QIcon::Disabled).toImage();
        ASSERT_EQ(disabled.size(), normal.size());
        EXPECT_NE(disabled, normal) << "a disabled control shows its icon greyed, as Qt's own icons are";
    }
}

// At the sizes of a title bar or a tray the switches are drawn on whole pixels: their white is pure white, not the
// violet-tinted grey of lines that fall between pixels.
TEST(AppIcons, TheSmallIconIsSharp)
{
    for (const int side : {16, 20}) {
        const QImage image = AppIcons::application().pixmap(QSize(side, side)).toImage();
        int white = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor c = image.pixelColor(x, y);
                white += c.red() >= 250 && c.green() >= 250 && c.blue() >= 250 ? 1 : 0;
            }
        }
        // The upper switch alone covers 10 × 4 pixels at 16, less its knob and rounded ends.
        EXPECT_GE(white, side * side * 30 / 256) << side;
    }
}

// The icon file a desktop menu shows is the picture the program draws for its windows. Both are drawn large and
// brought down to 32 px alike, so that what differs is the design (colours, shapes, places), not where each
// rasterises an edge (they differ by 20 levels at most): a missing knob differs by 150 levels, a stroke half as thick
// by 60, a switch whose round ends are cut to corners by 40.
TEST(AppIcons, TheInstalledIconFileShowsTheDrawnIcon)
{
    QImageReader reader(QStringLiteral(VELMOR_DATA_DIR "/velmor.svg"));
    reader.setScaledSize(QSize(256, 256));
    const auto small = [](const QImage &image) {
        return image.convertToFormat(QImage::Format_ARGB32)
            .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage file = reader.read();
    ASSERT_FALSE(file.isNull()) << reader.errorString().toStdString();
    const QImage svg = small(file);
    const QImage drawn = small(AppIcons::application().pixmap(QSize(256, 256)).toImage());
    int most = 0;
    double sum = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb a = svg.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            most = std::max(most, d);
            sum += d;
        }
    }
    EXPECT_LT(most, 30);
    EXPECT_LT(sum / (32 * 32), 2.5);
}

TEST(PlainText, OutsideTextIsShownAsItStands)
{
    const QString name = QStringLiteral("<b>x</b> & Co");

    Label label(name);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.show();
    QApplication::processEvents();
    // Shown verbatim: as wide as the raw text, not as the bold "x" rich text would make it.
    EXPECT_GE(label.sizeHint().width(), QFontMetrics(label.font()).horizontalAdvance(name));

    QPushButton button(PlainText::forMnemonic(name));
    EXPECT_EQ(button.text(), QStringLiteral("<b>x</b> && Co"));
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());

    QTextDocument tip;
    tip.setHtml(PlainText::forToolTip(name));
    EXPECT_EQ(tip.toPlainText(), name);

    RecRow row(new QWidget, name, name, name, name, {});
    EXPECT_EQ(row.titleLabel()->text(), name);
    EXPECT_EQ(row.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.button()->text(), QStringLiteral("<b>x</b> && Co"));

    ModeCard::Fields fields;
    fields.title = name;
    fields.badge = name;
    fields.primary = name;
    ModeCard card(fields);
    EXPECT_EQ(card.titleLabel()->text(), name);
    EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.badgeLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.button()->text(), QStringLiteral("<b>x</b> && Co"));
}

TEST(TableHeader, TakesTheCardToneInTheDarkAndTheLightPalette)
{
    for (const QPalette &palette : {Theme::darkPalette(), Theme::lightPalette()}) {
        QApplication::setPalette(palette);
        QStandardItemModel model(3, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
        QTableView table;
        table.setModel(&model);
        table.resize(400, 200);
        table.show();
        QApplication::processEvents();
        QHeaderView *header = table.horizontalHeader();
        const QImage image = header->grab().toImage();
        // Right of the short label, in the middle of the first section's height.
        const QColor shown = image.pixelColor(header->sectionSize(0) - 20, image.height() / 2);
        const QColor card = Theme::raisedSurface(palette);
        EXPECT_NEAR(shown.red(), card.red(), 10) << Theme::isDark(palette);
        EXPECT_NEAR(shown.green(), card.green(), 10) << Theme::isDark(palette);
        EXPECT_NEAR(shown.blue(), card.blue(), 10) << Theme::isDark(palette);
    }
    QApplication::setPalette(Theme::lightPalette());
}
