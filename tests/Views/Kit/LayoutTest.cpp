#include "Views/Kit/Cards.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/LayoutMath.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

LayoutMath::GridRows rowsOf(double width, double minWidth, double spacing, const QList<double> &heights)
{
    return LayoutMath::cardGridRows(width, minWidth, spacing, int(heights.size()),
                                    [&heights](int i, double) { return heights[i]; });
}

} // namespace

TEST(CardGrid, ColumnsAndRowsFollowTheWorkedValues)
{
    struct Case {
        double width, minWidth;
        QList<double> heights;
        int cols;
        double colWidth;
        QList<double> rowHeights;
    };
    const Case cases[] = {
        {880, 210, {100, 100, 100, 100}, 4, 211, {100}},
        {880, 210, {100, 100, 100, 100, 100}, 4, 211, {100, 100}},
        {880, 210, {100, 100}, 2, 434, {100}},
        {880, 380, {50, 80, 60}, 2, 434, {80, 60}},
        {400, 210, {100, 120}, 1, 400, {100, 120}},
        {150, 210, {90}, 1, 150, {90}},                       // narrower than minWidth: one column as wide as the width
        {444, 210, {1, 2, 3, 4, 5}, 2, 216, {2, 4, 5}},       // 5 cards in 2 columns: the last row holds one
        {880, 210, {}, 1, 880, {}},
    };
    for (const Case &c : cases) {
        const LayoutMath::GridRows rows = rowsOf(c.width, c.minWidth, 12, c.heights);
        EXPECT_EQ(rows.cols, c.cols) << c.width << " " << c.heights.size();
        EXPECT_DOUBLE_EQ(rows.colWidth, c.colWidth) << c.width;
        EXPECT_EQ(rows.heights, c.rowHeights) << c.width;
    }
    EXPECT_DOUBLE_EQ(LayoutMath::cardGridHeight(rowsOf(444, 210, 12, {1, 2, 3, 4, 5}), 12), 2 + 4 + 5 + 2 * 12);
    EXPECT_DOUBLE_EQ(LayoutMath::cardGridHeight(rowsOf(444, 210, 12, {}), 12), 0);
    // Inputs without a sensible column count still give one column.
    EXPECT_EQ(LayoutMath::cardGridColumns(std::numeric_limits<double>::infinity(), 210, 12, 3), 1);
    EXPECT_EQ(LayoutMath::cardGridColumns(500, 0, 0, 3), 1);
    EXPECT_EQ(LayoutMath::cardGridColumns(std::numeric_limits<double>::quiet_NaN(), 210, 12, 3), 1);
}

TEST(Columns, SideBySideFrom1100AndStackedBelowWithoutEmptySides)
{
    struct Case {
        double width;
        QList<double> heights;
        bool sideBySide;
        double height;
    };
    const Case cases[] = {
        {1200, {100, 300}, true, 300},
        {1100, {100, 300}, true, 300},
        {1099.9, {100, 300}, false, 416},
        {900, {0, 300}, false, 300},      // an empty side adds neither height nor spacing
        {900, {0, 0}, false, 0},
    };
    for (const Case &c : cases) {
        QList<std::function<double(double)>> children;
        for (double h : c.heights)
            children.append([h](double) { return h; });
        EXPECT_EQ(LayoutMath::columnsPlan(c.width, 16).sideBySide, c.sideBySide) << c.width;
        EXPECT_DOUBLE_EQ(LayoutMath::columnsHeight(c.width, 16, children), c.height) << c.width;
    }
    EXPECT_DOUBLE_EQ(LayoutMath::columnsPlan(1200, 16).columnWidth, 592);
}

TEST(Columns, WidgetPlacesTheSecondColumnAfterTheFirstAndGivesEqualHeightsWhenAsked)
{
    Columns columns(16, true);
    auto *shortSide = new QWidget;
    shortSide->setFixedHeight(50);
    auto *tallSide = new QWidget;
    tallSide->setMinimumHeight(200);
    columns.left()->addWidget(shortSide);
    columns.right()->addWidget(tallSide);
    columns.resize(1200, 200);
    columns.show();
    QApplication::processEvents();
    QWidget *left = columns.columnsLayout()->itemAt(0)->widget();
    QWidget *right = columns.columnsLayout()->itemAt(1)->widget();
    EXPECT_EQ(left->geometry(), QRect(0, 0, 592, 200));
    EXPECT_EQ(right->geometry(), QRect(608, 0, 592, 200));
    EXPECT_EQ(columns.columnsLayout()->minimumSize().width() < 1100, true);

    columns.resize(900, 400);
    QApplication::processEvents();
    EXPECT_EQ(left->geometry().width(), 900);
    EXPECT_EQ(right->y(), left->height() + 16);
}

namespace {

ModeCard *card(const QString &text, QList<PluginFormat> formats, bool *opened = nullptr, bool *primary = nullptr,
               bool disabled = false)
{
    ModeCard::Fields fields;
    fields.icon = new SymbolTile(QStringLiteral("power"), Qt::green, 34);
    fields.title = QStringLiteral("Title");
    fields.text = text;
    fields.formats = std::move(formats);
    fields.badge = QStringLiteral("On now");
    fields.primary = QStringLiteral("Apply");
    fields.primaryDisabled = disabled;
    fields.onOpen = [opened] {
        if (opened)
            *opened = true;
    };
    fields.onPrimary = [primary] {
        if (primary)
            *primary = true;
    };
    return new ModeCard(std::move(fields));
}

} // namespace

TEST(ModeCard, WrappedTextGrowsTheCardAndItsRowNeighboursAlignTheirButtons)
{
    Page page;
    auto *grid = new CardGrid(210, 12);
    const QString longText = QStringLiteral("A description long enough to need four lines or more in a card only "
                                            "a little over two hundred pixels wide, so the card grows.");
    ModeCard *tall = card(longText, {PluginFormat::au});
    ModeCard *plain = card(QStringLiteral("Short."), {PluginFormat::vst});
    grid->addCard(tall);
    grid->addCard(plain);
    page.addWidget(grid);
    page.resize(520, 150);
    page.show();
    QApplication::processEvents();

    EXPECT_GT(tall->height(), 178);
    EXPECT_EQ(plain->height(), tall->height());
    EXPECT_GE(tall->textLabel()->height(), tall->textLabel()->heightForWidth(tall->textLabel()->width()));
    const auto bottomOf = [](ModeCard *c) { return c->button()->mapTo(c, QPoint(0, c->button()->height())).y(); };
    EXPECT_EQ(bottomOf(plain), bottomOf(tall));

    // Narrower, the same text needs more lines: the page's content grows instead of clipping.
    const int wideHeight = page.widget()->height();
    page.resize(300, 150);
    QApplication::processEvents();
    EXPECT_GT(page.widget()->height(), wideHeight);
    EXPECT_GE(tall->textLabel()->height(), tall->textLabel()->heightForWidth(tall->textLabel()->width()));
}

TEST(ModeCard, BadgesAndButtonShareALineWhenTheyFitAndStackWhenNot)
{
    const QList<PluginFormat> formats{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3};
    ModeCard *wide = card(QStringLiteral("x"), formats);
    wide->resize(300, 200);
    wide->show();
    QApplication::processEvents();
    EXPECT_TRUE(wide->bottomRow()->fitsOnOneLine(wide->bottomRow()->width()));
    EXPECT_EQ(wide->button()->geometry().center().y(), wide->tags().first()->geometry().center().y());

    ModeCard *narrow = card(QStringLiteral("x"), formats);
    narrow->resize(150, 220);
    narrow->show();
    QApplication::processEvents();
    FitRow *row = narrow->bottomRow();
    EXPECT_FALSE(row->fitsOnOneLine(row->width()));
    EXPECT_GT(narrow->button()->y(), narrow->tags().first()->geometry().bottom());
    EXPECT_EQ(narrow->button()->geometry().right(), row->width() - 1);
    EXPECT_EQ(narrow->button()->width(), narrow->button()->sizeHint().width());
    delete wide;
    delete narrow;
}

TEST(ModeCard, AClickAnywhereButTheButtonOpensAndTheButtonOnlyApplies)
{
    bool opened = false, applied = false;
    std::unique_ptr<ModeCard> enabled(card(QStringLiteral("text"), {PluginFormat::au}, &opened, &applied));
    enabled->resize(240, 200);
    enabled->show();
    QApplication::processEvents();

    QTest::mouseClick(enabled->button(), Qt::LeftButton);
    EXPECT_TRUE(applied);
    EXPECT_FALSE(opened);

    applied = false;
    QTest::mouseClick(enabled->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(opened);
    opened = false;
    QTest::mouseClick(enabled.get(), Qt::LeftButton, {}, QPoint(enabled->width() - 5, enabled->height() / 2));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(applied);

    bool disabledOpened = false, disabledApplied = false;
    std::unique_ptr<ModeCard> disabled(
        card(QStringLiteral("text"), {}, &disabledOpened, &disabledApplied, true));
    disabled->resize(240, 200);
    disabled->show();
    QApplication::processEvents();
    QTest::mouseClick(disabled->button(), Qt::LeftButton);
    EXPECT_FALSE(disabledApplied);
    EXPECT_FALSE(disabledOpened);
}

TEST(CardSection, EmptyTitleAndFooterAreNotShownButTheCardIs)
{
    CardSection section;
    section.show();
    QApplication::processEvents();
    EXPECT_FALSE(section.titleLabel()->isVisible());
    EXPECT_FALSE(section.footerLabel()->isVisible());
    EXPECT_TRUE(section.card()->isVisible());
    section.setTitle(QStringLiteral("Title"));
    section.setFooter(QStringLiteral("Footer"));
    EXPECT_TRUE(section.titleLabel()->isVisible());
    EXPECT_TRUE(section.footerLabel()->isVisible());
}

TEST(CardSectionDividers, ADividerShowsOnlyBetweenTwoShownRows)
{
    {
        // Rows nobody hid show their dividers when the card shows.
        CardSection section;
        section.addRowWithDivider(new QWidget);
        section.addRowWithDivider(new QWidget);
        section.show();
        QApplication::processEvents();
        const QList<RowDivider *> dividers = section.findChildren<RowDivider *>();
        ASSERT_EQ(dividers.size(), 1);
        EXPECT_TRUE(dividers.first()->isVisible());
    }
    struct Case {
        QList<bool> shown;
        QList<bool> dividers; // before rows 2 and 3
    };
    const QList<Case> cases{
        {{true, true, true}, {true, true}},
        {{true, false, true}, {false, true}},  // a hidden middle row leaves one divider
        {{false, true, true}, {false, true}},  // nothing above the first shown row
        {{true, true, false}, {true, false}},  // nothing below a hidden last row
        {{true, false, false}, {false, false}},
    };
    for (const Case &c : cases) {
        CardSection section;
        QList<QWidget *> rows;
        for (int i = 0; i < 3; ++i) {
            rows.append(new QWidget);
            section.addRowWithDivider(rows.last());
        }
        for (int i = 0; i < 3; ++i)
            rows[i]->setVisible(c.shown[i]);
        QApplication::processEvents();
        const QList<RowDivider *> dividers = section.findChildren<RowDivider *>();
        ASSERT_EQ(dividers.size(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(!dividers[i]->isHidden(), c.dividers[i]) << "rows " << c.shown[0] << c.shown[1] << c.shown[2];
        // Shown again, every divider is back.
        for (QWidget *row : rows)
            row->show();
        QApplication::processEvents();
        for (RowDivider *divider : dividers)
            EXPECT_FALSE(divider->isHidden());
    }
}

// A long card built or changed in one pass walks its rows once or twice, not once for every row added, shown or
// hidden: with a walk per row, a card of thousands of rows took minutes to open.
TEST(CardSectionDividers, ManyRowsAddedShownOrHiddenInOnePassRefreshTheDividersOnce)
{
    constexpr int rowCount = 300;
    CardSection section;
    section.show();
    QApplication::processEvents();
    const int start = section.dividerPasses();
    QList<QWidget *> rows;
    for (int i = 0; i < rowCount; ++i) {
        rows.append(new QLabel(QString::number(i)));
        section.addRowWithDivider(rows.last());
    }
    // A row added to a card in sight shows at once: the next frame has it.
    EXPECT_TRUE(std::all_of(rows.cbegin(), rows.cend(), [](QWidget *row) { return row->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(section.dividerPasses() - start, 1);
    const QList<RowDivider *> dividers = section.findChildren<RowDivider *>();
    ASSERT_EQ(dividers.size(), rowCount - 1);
    EXPECT_TRUE(std::all_of(dividers.cbegin(), dividers.cend(), [](RowDivider *d) { return d->isVisible(); }));

    // Every other row hidden at once, the first among them: one more walk, and a divider only between shown rows.
    const int beforeHiding = section.dividerPasses();
    for (int i = 0; i < rowCount; i += 2)
        rows[i]->hide();
    QApplication::processEvents();
    EXPECT_EQ(section.dividerPasses() - beforeHiding, 1);
    EXPECT_TRUE(dividers[0]->isHidden());  // before row 1, the first shown row
    EXPECT_TRUE(dividers[1]->isHidden());  // before the hidden row 2
    EXPECT_FALSE(dividers[2]->isHidden()); // before row 3, with row 1 shown above it
}

TEST(LayoutMath, ARowShortOfRoomGivesWayInRankOrderFloorsFirst)
{
    using LayoutMath::GiveWayItem;
    // titles (rank 0, floor 150, fills), filter (rank 1, snaps to 60), search (rank 2, 180 down to 140), button.
    const QList<GiveWayItem> row{{300, 150, 30, 0, true, false},
                                 {250, 60, 60, 1, false, true},
                                 {180, 180, 140, 2, false, false},
                                 {100, 100, 100, -1, false, false}};
    struct Case {
        int available;
        QList<int> widths;
    };
    // Three gaps of 10 between the four items.
    const QList<Case> cases{
        {900, {340, 250, 180, 100}},  // room to spare goes to the titles
        {750, {190, 250, 180, 100}},  // the titles give way first, down to their floor
        {650, {280, 60, 180, 100}},   // then the filter snaps to its compact form; the titles get the room back
        {400, {30, 60, 180, 100}},    // second round: the titles down to their minimum...
        {360, {30, 60, 140, 100}},    // ...then the search field
        {200, {30, 60, 140, 100}},    // nothing left to give: every item at its minimum
    };
    for (const Case &c : cases)
        EXPECT_EQ(LayoutMath::giveWay(c.available, 10, row), c.widths) << c.available;
}

// A value that wraps in a narrow card makes its row as tall as its lines, also when the card is taller than its
// rows; the rows stay at the top.
TEST(CardSection, ARowWithAWrappedValueIsAsTallAsItsLines)
{
    CardSection section;
    auto *value = new Label(QStringLiteral("17. Dez. 2026, 18:15"));
    value->setWordWrap(true);
    auto *row = new ValueRow(QStringLiteral("Ge\u00E4ndert"), value);
    section.addRow(row);
    section.resize(228, 200);
    section.show();
    QApplication::processEvents();
    ASSERT_LT(value->width(), value->sizeHint().width()) << "the value must wrap for this test";
    EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    EXPECT_LE(row->y(), 10);
}
