/*
 * Tests three text helpers of the view kit: byte counts written in the interface language, dates
 * told relative to a given moment in a locale, and a label that cuts its text to a number of
 * lines. The byte and date tests run case tables through the formatter and print the input when a
 * result differs. The label tests measure the lines the label would show at a chosen width, and
 * check its tooltip, its elided state and its height for that width.
 */
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Formatting.h"

#include <QApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(Formatting, BytesAsTheFileManagerShowsThemInTheInterfaceLanguage)
{
    struct Case {
        qint64 bytes;
        Lang lang;
        const char *expected;
    };
    // Units step by 1000, not 1024, and rounding is to the nearest: 1499 gives 1 KB and 1500 gives
    // 2 KB. MB keeps one decimal (12340000 gives 12.3 MB) and GB two (1.23 GB), with trailing
    // zeros dropped (1.2 GB). A no-break space always joins the number to its unit.
    const Case cases[] = {
        {0, Lang::en, "Zero\u00a0KB"},
        {1, Lang::en, "1\u00a0byte"},
        {999, Lang::en, "999\u00a0bytes"},
        {1000, Lang::en, "1\u00a0KB"},
        {1499, Lang::en, "1\u00a0KB"},
        {1500, Lang::en, "2\u00a0KB"},
        {999499, Lang::en, "999\u00a0KB"},
        {999999, Lang::en, "1\u00a0MB"},    // 1,000 KB after rounding moves up a unit
        {1000000, Lang::en, "1\u00a0MB"},
        {1500000, Lang::en, "1.5\u00a0MB"},
        {12340000, Lang::en, "12.3\u00a0MB"},
        {1000000000, Lang::en, "1\u00a0GB"},
        {1230000000, Lang::en, "1.23\u00a0GB"},
        {1200000000, Lang::en, "1.2\u00a0GB"},
        {2500000000000, Lang::en, "2.5\u00a0TB"},
        {-1500000, Lang::en, "-1.5\u00a0MB"},
        // Each language's own words, units and decimal sign.
        {0, Lang::de, "0\u00a0kB"},
        {5, Lang::de, "5\u00a0Byte"},
        {1500000, Lang::de, "1,5\u00a0MB"},
        {1234567890, Lang::de, "1,23\u00a0GB"},
        {0, Lang::fr, "0\u00a0ko"},
        {1, Lang::fr, "1\u00a0octet"},
        {999, Lang::fr, "999\u00a0octets"},
        {12000, Lang::fr, "12\u00a0ko"},
        {1500000, Lang::fr, "1,5\u00a0Mo"},
        {2500000000000, Lang::fr, "2,5\u00a0To"},
        {2, Lang::es, "2\u00a0bytes"},
        {2, Lang::it, "2\u00a0byte"},
        {1500, Lang::pt, "2\u00a0kB"},
        {2, Lang::nl, "2\u00a0bytes"},
        {1500000, Lang::ja, "1.5\u00a0MB"},
        {5, Lang::ja, "5\u00a0バイト"},
        {0, Lang::ja, "0\u00a0KB"},
        // Slavic plurals: one, few (2 to 4, not 12 to 14) and many.
        {1, Lang::hr, "1\u00a0bajt"},
        {3, Lang::hr, "3\u00a0bajta"},
        {5, Lang::hr, "5\u00a0bajtova"},
        {12, Lang::hr, "12\u00a0bajtova"},
        {21, Lang::hr, "21\u00a0bajt"},
        {1, Lang::pl, "1\u00a0bajt"},
        {22, Lang::pl, "22\u00a0bajty"},
        {13, Lang::pl, "13\u00a0bajtów"},
        {21, Lang::pl, "21\u00a0bajtów"},
        {1500000, Lang::pl, "1,5\u00a0MB"},
    };
    // The streamed text names the byte count and the language code of a failing case, since one
    // loop checks every case.
    for (const Case &c : cases)
        EXPECT_EQ(Formatting::bytes(c.bytes, c.lang), QString::fromUtf8(c.expected))
            << c.bytes << " " << Langs::code(c.lang).toStdString();
}

TEST(Formatting, RelativeDatesNameNearDaysAndCountTheRest)
{
    // A fixed moment in UTC keeps every case independent of the clock and time zone of the machine
    // that runs the tests.
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    struct Case {
        qint64 secondsAgo;
        const QLocale *locale;
        const char *expected;
    };
    // The Polish pair checks the plural form for 2 ("godziny") against the one for 5 ("godzin"),
    // as the byte table does for Croatian and Polish.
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
        // A negative secondsAgo moves the date after now, so -86400 gives "tomorrow" and -3 days
        // gives "in 3 days".
        EXPECT_EQ(Formatting::relativeDate(now.addSecs(-c.secondsAgo), now, *c.locale), QString::fromUtf8(c.expected))
            << c.secondsAgo;
    }
}

TEST(ElidedLabel, CutsToItsLinesAndShowsTheWholeTextAsTooltip)
{
    ElidedLabel label(QStringLiteral("One two three four five six seven eight nine ten eleven twelve thirteen "
                                     "fourteen fifteen sixteen seventeen eighteen nineteen twenty"));
    label.setMaxLines(2);
    // At 120 pixels the twenty words need more than two lines, so the label has to cut its second
    // line.
    label.resize(120, 100);
    label.show();
    // Processing events lets the shown label settle its layout and tooltip before they are read.
    QApplication::processEvents();
    const QStringList lines = label.visibleLines(120);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("twenty")));
    // The height is two line spacings less one leading, so only the gap between the two lines
    // counts, not a gap below the last one.
    EXPECT_EQ(label.heightForWidth(120), 2 * QFontMetrics(label.font()).lineSpacing()
                                             - QFontMetrics(label.font()).leading());

    // Short text fits, so both the elided state and the tooltip must clear at once on the new
    // text.
    label.setText(QStringLiteral("Short"));
    EXPECT_FALSE(label.isElided());
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// A number cut at its end reads as another number ("30…" of 305), and a count line without its number says
// nothing: short of room, the words give way and every number stays whole. The label asks for the room of the
// numbers with their signs.
TEST(ElidedLabel, NeverCutsANumber)
{
    struct Case {
        QString text;
        QStringList numbers; // the numbers that stand as words, in order
        QString room;        // a text that just fits
        QString shown;       // what shows in that room; empty: only the numbers are checked
    };
    const QList<Case> cases{
        {"Plugins: 305, files: 1205", {"305", "1205"}, "Plugins: 30…", ""},
        {"Plugins: 305, files: 1205", {"305", "1205"}, "Plugins: 305, files: 12…", "Plugi…: 305, files: 1205"},
        {"Plugins: 305, files: 1205", {"305", "1205"}, "Plugins: 305, files: 1205", "Plugins: 305, files: 1205"},
        {"Wtyczki: 305, pliki: 1205", {"305", "1205"}, "Wtyczki: …", ""},
        {"Zmiany do zastosowania: 12", {"12"}, "Zmiany do z…", ""},
        {"Plugins on: 233 of 305.", {"233", "305"}, "Plugins on: 2…", ""},
        {"変更を適用: 12", {"12"}, "変更…", ""},
        // The words after the last number go first; digits inside a name are words.
        {"Applied 0, FAILED 1. Not switched (renaming failed): /L/VST3/Bass 62.vst3.", {"0", "1"},
         "Applied 0, FAILED 1. Not swi…", ""},
    };
    // Static, so the pattern is built once for all cases.
    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (const Case &c : cases) {
        SCOPED_TRACE((c.text + QStringLiteral(" in ") + c.room).toStdString());
        ElidedLabel label(c.text);
        const QFontMetrics fm(label.font());
        // One pixel over the room text, but never below the label's own minimum width, which is
        // the room that its numbers need.
        const int width = std::max(fm.horizontalAdvance(c.room) + 1, label.minimumSizeHint().width());
        const QString shown = label.visibleLines(width).constFirst();
        // Whatever is dropped, the shown line must still fit in the width it was given.
        EXPECT_LE(fm.horizontalAdvance(shown), width);
        QStringList found;
        for (const QRegularExpressionMatch &match : number.globalMatch(shown))
            found.append(match.captured());
        // Only the leading numbers are compared: later digits, such as those in a file name, may
        // show or go.
        EXPECT_EQ(found.mid(0, c.numbers.size()), c.numbers) << shown.toStdString();
        // An empty shown text skips this check, so only the numbers are compared.
        if (!c.shown.isEmpty())
            EXPECT_EQ(shown, c.shown);
    }
}

