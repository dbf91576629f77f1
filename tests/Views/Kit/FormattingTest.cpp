#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Formatting.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(Formatting, BytesAsTheFileManagerShowsThemInTheInterfaceLanguage)
{
    struct Case {
        qint64 bytes;
        Lang lang;
        const char *expected;
    };
    const Case cases[] = {
        {0, Lang::en, "Zero KB"},
        {1, Lang::en, "1 byte"},
        {999, Lang::en, "999 bytes"},
        {1000, Lang::en, "1 KB"},
        {1499, Lang::en, "1 KB"},
        {1500, Lang::en, "2 KB"},
        {999499, Lang::en, "999 KB"},
        {999999, Lang::en, "1 MB"},    // 1,000 KB after rounding moves up a unit
        {1000000, Lang::en, "1 MB"},
        {1500000, Lang::en, "1.5 MB"},
        {12340000, Lang::en, "12.3 MB"},
        {1000000000, Lang::en, "1 GB"},
        {1230000000, Lang::en, "1.23 GB"},
        {1200000000, Lang::en, "1.2 GB"},
        {2500000000000, Lang::en, "2.5 TB"},
        {-1500000, Lang::en, "-1.5 MB"},
        // Each language's own words, units and decimal sign.
        {0, Lang::de, "0 kB"},
        {5, Lang::de, "5 Byte"},
        {1500000, Lang::de, "1,5 MB"},
        {1234567890, Lang::de, "1,23 GB"},
        {0, Lang::fr, "0 ko"},
        {1, Lang::fr, "1 octet"},
        {999, Lang::fr, "999 octets"},
        {12000, Lang::fr, "12 ko"},
        {1500000, Lang::fr, "1,5 Mo"},
        {2500000000000, Lang::fr, "2,5 To"},
        {2, Lang::es, "2 bytes"},
        {2, Lang::it, "2 byte"},
        {1500, Lang::pt, "2 kB"},
        {2, Lang::nl, "2 bytes"},
        {1500000, Lang::ja, "1.5 MB"},
        {5, Lang::ja, "5 バイト"},
        {0, Lang::ja, "0 KB"},
        // Slavic plurals: one, few (2 to 4, not 12 to 14) and many.
        {1, Lang::hr, "1 bajt"},
        {3, Lang::hr, "3 bajta"},
        {5, Lang::hr, "5 bajtova"},
        {12, Lang::hr, "12 bajtova"},
        {21, Lang::hr, "21 bajt"},
        {1, Lang::pl, "1 bajt"},
        {22, Lang::pl, "22 bajty"},
        {13, Lang::pl, "13 bajtów"},
        {21, Lang::pl, "21 bajtów"},
        {1500000, Lang::pl, "1,5 MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Formatting::bytes(c.bytes, c.lang), QString::fromUtf8(c.expected))
            << c.bytes << " " << Langs::code(c.lang).toStdString();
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

// A number cut at its end reads as another number ("30…" of 305): it is kept whole or left out.
TEST(ElidedLabel, NeverCutsANumberShort)
{
    const QString text = QStringLiteral("Plugins: 305, files: 1205");
    struct Case {
        QString room; // the text that just fits
        QString shown;
    };
    const QList<Case> cases{
        {QStringLiteral("Plugins: 30…"), QStringLiteral("Plugins: …")},
        {QStringLiteral("Plugins: 3…"), QStringLiteral("Plugins: …")},
        {QStringLiteral("Plugins: 305, fi…"), QStringLiteral("Plugins: 305, fi…")},
        {QStringLiteral("Plugins: 305, files: 12…"), QStringLiteral("Plugins: 305, files: …")},
        {text, text},
    };
    ElidedLabel label(text);
    const QFontMetrics fm(label.font());
    for (const Case &c : cases)
        EXPECT_EQ(label.visibleLines(fm.horizontalAdvance(c.room) + 1).constFirst(), c.shown) << c.room.toStdString();
}

