#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Formatting.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(Formatting, BytesAsTheFileManagerShowsThem)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        qint64 bytes;
        const QLocale *locale;
        const char *expected;
    };
    const Case cases[] = {
        {0, &english, "Zero KB"},
        {1, &english, "1 byte"},
        {999, &english, "999 bytes"},
        {1000, &english, "1 KB"},
        {1499, &english, "1 KB"},
        {1500, &english, "2 KB"},
        {999499, &english, "999 KB"},
        {999999, &english, "1 MB"},    // 1,000 KB after rounding moves up a unit
        {1000000, &english, "1 MB"},
        {1500000, &english, "1.5 MB"},
        {12340000, &english, "12.3 MB"},
        {1000000000, &english, "1 GB"},
        {1230000000, &english, "1.23 GB"},
        {1200000000, &english, "1.2 GB"},
        {2500000000000, &english, "2.5 TB"},
        {1500000, &german, "1,5 MB"},
        {1234567890, &german, "1,23 GB"},
        {5, &german, "5 bytes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Formatting::bytes(c.bytes, *c.locale), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(Formatting, RelativeDatesNameNearDaysAndCountTheRest)
{
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    struct Case {
        qint64 secondsAgo;
        const QLocale *locale;
        const char *expected;
    };
    const Case cases[] = {
        {0, &english, "now"},
        {30, &english, "30 seconds ago"},
        {60, &english, "1 minute ago"},
        {3600, &english, "1 hour ago"},
        {2 * 3600, &english, "2 hours ago"},
        {86400, &english, "yesterday"},
        {-86400, &english, "tomorrow"},
        {3 * 86400, &english, "3 days ago"},
        {-3 * 86400, &english, "in 3 days"},
        {8 * 86400, &english, "last week"},
        {400 * 86400, &english, "last year"},
        {2 * 3600, &german, "vor 2 Stunden"},
        {86400, &german, "gestern"},
        {2 * 3600, &polish, "2 godziny temu"},
        {5 * 3600, &polish, "5 godzin temu"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Formatting::relativeDate(now.addSecs(-c.secondsAgo), now, *c.locale), QString::fromUtf8(c.expected))
            << c.secondsAgo;
    }
}

TEST(ElidedLabel, CutsToItsLinesAndShowsTheWholeTextAsTooltip)
{
    ElidedLabel label(QStringLiteral("One two three four five six seven eight nine ten eleven twelve thirteen "
                                     "fourteen fifteen sixteen seventeen eighteen nineteen twenty"));
    label.setMaxLines(2);
    label.resize(120, 100);
    label.show();
    QApplication::processEvents();
    const QStringList lines = label.visibleLines(120);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("twenty")));
    EXPECT_EQ(label.heightForWidth(120), 2 * QFontMetrics(label.font()).lineSpacing()
                                             - QFontMetrics(label.font()).leading());

    label.setText(QStringLiteral("Short"));
    EXPECT_FALSE(label.isElided());
    EXPECT_TRUE(label.toolTip().isEmpty());
}
