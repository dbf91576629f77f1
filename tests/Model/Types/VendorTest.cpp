#include "Model/Types/Vendor.h"
#include "Platform/Workspace.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Vendor, TablesHaveTheirRows)
{
    EXPECT_EQ(Vendor::generic().size(), 10);
    EXPECT_TRUE(Vendor::generic().contains(QString()));
    EXPECT_EQ(Vendor::names().size(), 57);
    EXPECT_EQ(Vendor::managers().size(), 11);
    // Every key is already in key form, so a look-up can find it.
    for (auto it = Vendor::names().cbegin(); it != Vendor::names().cend(); ++it)
        EXPECT_EQ(Vendor::key(it.key()), it.key());
}

TEST(Vendor, KeyKeepsLettersAndNumbersOfTheLowerCasedText)
{
    const std::pair<QString, QString> cases[] = {
        {"Universal Audio, Inc.", "universalaudioinc"},
        {"Tokyo Dawn Labs", "tokyodawnlabs"},
        {"Søren Lydteknik ApS", "sørenlydteknikaps"},
        // A letter with a combining accent is one character and stays whole.
        {QString::fromUtf8("E\xcc\x81" "clair 2"), QString::fromUtf8("e\xcc\x81" "clair2")},
        // Circled letters are letters, though not by category.
        {QString::fromUtf8("\xe2\x93\x90" "cme"), QString::fromUtf8("\xe2\x93\x90" "cme")},
        {"--- ...", ""},
    };
    for (const auto &[text, key] : cases)
        EXPECT_EQ(Vendor::key(text), key) << text.toStdString();
}

TEST(Vendor, DisplayNames)
{
    const std::pair<QString, QString> cases[] = {
        {"Plugin Alliance", "Plugin Alliance"},
        {"plugin-alliance", "Plugin Alliance"},
        {"PLUGINALLIANCE", "Plugin Alliance"},
        {"acusticaudio", "Acustica Audio"},
        {"acusticaaudio", "Acustica Audio"},
        {"izotope", "iZotope"},
        {"fabfilter", "FabFilter"},
        {"fx", ""},
        {"fx2", ""},
        {"fx1x2", ""},
        {"FX 2", ""},
        {"fxpansion", "Fxpansion"},
        {"mycompanyaudio", "Mycompanyaudio"},
        {"acme Audio", "Acme Audio"},
        {"MusicDevice", ""},
        {"", ""},
        {"..,", ""},
        // Upper-casing the first character may give two.
        {QString::fromUtf8("\xc3\x9f" "ound"), "SSound"},
    };
    for (const auto &[raw, name] : cases) {
        EXPECT_EQ(Vendor::displayName(raw), name) << raw.toStdString();
        EXPECT_EQ(Vendor::hasDisplayName(raw), !name.isEmpty()) << raw.toStdString();
    }
}

// Texts of each length around the limits of the shortcuts (the stack buffer, the ASCII check), ASCII and not: random
// ones, and ones built to reach a table row, a generic word or an effect numbering only through their padding.
QList<QString> boundaryTexts()
{
    const qsizetype lengths[] = {0, 1, 14, 15, 16, 63, 64, 65, 1000, 100000};
    // Letters that lower-case to two units or none of ASCII, a combining accent, a circled letter (a symbol by
    // category), a letter above U+FFFF, a full-width digit, CR LF and a no-break space.
    const QString wide = QString::fromUtf8("\xc3\xa9\xc3\x9f\xc4\xb0\xcc\x81\xe2\x93\x90\xef\xbc\x91\xc2\xa0");
    const QString astral = QString::fromUtf8("\xf0\x9d\x94\xb8");
    std::mt19937 random(9);
    QList<QString> texts;
    for (const qsizetype length : lengths) {
        QString ascii;
        QString mixed;
        for (qsizetype i = 0; i < length; ++i)
            ascii.append(QChar(char16_t(random() % 0x80)));
        while (mixed.size() < length) {
            const quint32 pick = random() % 8;
            if (pick == 0 && mixed.size() + 2 <= length)
                mixed.append(astral);
            else if (pick == 1)
                mixed.append(QStringLiteral("\r\n").left(length - mixed.size()));
            else if (pick == 2)
                mixed.append(wide[qsizetype(random() % quint32(wide.size()))]);
            else
                mixed.append(QChar(char16_t(0x20 + random() % 0x5F)));
        }
        texts << ascii << mixed;
        const auto padded = [length](const QString &core, QChar pad) {
            return length >= core.size() ? core + QString(length - core.size(), pad) : core.left(length);
        };
        texts << padded(QStringLiteral("Fab-Filter"), QLatin1Char('-')) << padded(QStringLiteral("PLUGIN"), QLatin1Char(' '))
              << padded(QStringLiteral("fx"), QLatin1Char('2')) << padded(QStringLiteral("Acme"), QLatin1Char('.'))
              << QString(length, QLatin1Char('Z')) << padded(QString::fromUtf8("Fab\xc2\xa0" "filter"), QLatin1Char(','));
    }
    return texts;
}

// The ASCII shortcuts (a key built on the stack, one built without grapheme breaks) give what the general rule
// gives, on either side of every limit: a long ASCII text once sent the look-up back and forth without end.
TEST(Vendor, ShortcutsAgreeWithTheGeneralRule)
{
    for (const QString &text : boundaryTexts()) {
        SCOPED_TRACE(testing::Message() << text.size() << " units: " << text.left(80).toStdString());
        const QString general = Vendor::keyByGeneralRule(text);
        EXPECT_EQ(Vendor::key(text), general);
        const bool namesNone = Vendor::namesNoVendor(general);
        EXPECT_EQ(Vendor::hasDisplayName(text), !namesNone);
        // A view that is not a whole text, as the scan passes identifier pieces.
        const QString framed = QLatin1Char('(') + text + QLatin1Char(')');
        EXPECT_EQ(Vendor::hasDisplayName(QStringView(framed).sliced(1, text.size())), !namesNone);
        const QString name = Vendor::displayName(text);
        EXPECT_EQ(name.isEmpty(), namesNone);
        if (const auto row = Vendor::names().constFind(general); row != Vendor::names().cend()) {
            EXPECT_EQ(name, *row);
        }
    }
}

TEST(Vendor, DisplayNameOfCopiesIsTheFirstNonEmptyOne)
{
    const auto item = [](const char *vendor) {
        PluginItem plugin;
        plugin.vendor = QString::fromUtf8(vendor);
        return plugin;
    };
    EXPECT_EQ(Vendor::displayName(QList<PluginItem>{item("vst3"), item("fabfilter"), item("soundtoys")}),
              QStringLiteral("FabFilter"));
    EXPECT_EQ(Vendor::displayName(QList<PluginItem>{item(""), item("fx2")}), QString());
    EXPECT_EQ(Vendor::displayName(QList<PluginItem>{}), QString());
}

TEST(Vendor, RawVendorFromInfoPlist)
{
    struct Case {
        const char *name;
        QVariantMap info;
        QString raw;
    };
    const QString nbsp(QChar(0x00A0));
    const QString thinSpace(QChar(0x2009));
    const Case cases[] = {
        {"second identifier piece", {{"CFBundleIdentifier", "com.fabfilter.Pro-Q.3"}}, "fabfilter"},
        {"empty pieces are dropped", {{"CFBundleIdentifier", "..com..fabfilter"}}, "fabfilter"},
        {"generic piece, copyright holder",
         {{"CFBundleIdentifier", "com.mycompany.Delay"},
          {"NSHumanReadableCopyright", "Copyright © 2021 Acme Audio Ltd. All rights reserved."}},
         "Acme Audio"},
        {"get-info string when there is no copyright",
         {{"CFBundleIdentifier", "com.vst3.Thing"}, {"CFBundleGetInfoString", "(c) 2019 Foo, Inc."}},
         "Foo"},
        {"copyright before get-info",
         {{"CFBundleIdentifier", "com.vst.Thing"},
          {"NSHumanReadableCopyright", "(C) 2020 Bar GmbH"},
          {"CFBundleGetInfoString", "(c) 2019 Foo"}},
         "Bar"},
        {"a copyright without a holder falls through",
         {{"CFBundleIdentifier", "com.vst.Thing"},
          {"NSHumanReadableCopyright", "Copyright 2020"},
          {"CFBundleGetInfoString", "© Baz"}},
         "Baz"},
        {"a copyright that is not text is skipped",
         {{"CFBundleIdentifier", "com.plugin.Thing"}, {"NSHumanReadableCopyright", qint64(2020)}},
         "plugin"},
        {"effect numbering", {{"CFBundleIdentifier", "com.fx12.Thing"}}, "fx12"},
        {"one piece", {{"CFBundleIdentifier", "Acme"}}, "Acme"},
        {"nothing at all", {}, ""},
        {"identifier that is not text", {{"CFBundleIdentifier", qint64(7)}, {"NSHumanReadableCopyright", "© Qux"}},
         "Qux"},
        // Unicode white space after the sign, as ICU's \s knows it.
        {"no-break space", {{"CFBundleIdentifier", "com.audiounit.x"}, {"NSHumanReadableCopyright", "©" + nbsp + "2021 Acme"}},
         "Acme"},
        {"thin space", {{"CFBundleIdentifier", "com.audiounit.x"},
                        {"NSHumanReadableCopyright", "©" + thinSpace + "2021" + thinSpace + "Thin Audio"}},
         "Thin Audio"},
        // "Incé" is one word for ICU's \b, so it is not the company suffix "Inc".
        {"word boundary on non-ASCII text",
         {{"CFBundleIdentifier", "com.synth.x"}, {"NSHumanReadableCopyright", QString::fromUtf8("© 2020 Foo Inc\xc3\xa9")}},
         QString::fromUtf8("Foo Inc\xc3\xa9")},
        {"spaces and tabs are trimmed, line breaks are not",
         {{"CFBundleIdentifier", "com.vst3.x"}, {"NSHumanReadableCopyright", "© 2020 \tAcme\t\n"}},
         "Acme\t\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Vendor::raw(c.info), c.raw) << c.name;
}

TEST(Vendor, IdentifierAloneNamesTheVendorOrNot)
{
    EXPECT_EQ(Vendor::fromIdentifier("com.soundtoys.EchoBoy"), QStringLiteral("soundtoys"));
    EXPECT_EQ(Vendor::fromIdentifier("Acme"), QStringLiteral("Acme"));
    EXPECT_FALSE(Vendor::fromIdentifier("com.audiounit.x"));
    EXPECT_FALSE(Vendor::fromIdentifier(""));
    EXPECT_EQ(Vendor::identifierPiece(QByteArrayView("com.u-he.Diva")), QByteArrayView("u-he"));
}

class RecordingWorkspace final : public Workspace {
public:
    mutable QStringList asked;
    QString installed;

    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override
    {
        asked.append(bundleIdentifier);
        if (bundleIdentifier == installed)
            return QStringLiteral("/Applications/Manager.app");
        return std::nullopt;
    }
    QStringList applicationFolders() const override { return {}; }
    std::optional<QString> bundleIdentifier(const QString &) const override { return std::nullopt; }
    QString displayName(const QString &path) const override { return path; }
    QStringList runningBundleIdentifiers() const override { return {}; }
    bool openApplication(const QString &) override { return false; }
    bool openFolder(const QString &) override { return false; }
};

TEST(Vendor, ManagerApplication)
{
    RecordingWorkspace workspace;
    workspace.installed = QStringLiteral("com.avid.link");
    EXPECT_EQ(Vendor::manager("AIR Music", workspace), QStringLiteral("/Applications/Manager.app"));
    EXPECT_EQ(Vendor::manager("Avid", workspace), QStringLiteral("/Applications/Manager.app"));
    EXPECT_EQ(Vendor::manager("Waves", workspace), std::nullopt);
    EXPECT_EQ(Vendor::manager("FabFilter", workspace), std::nullopt);
    EXPECT_EQ(workspace.asked, (QStringList{"com.avid.link", "com.avid.link", "com.WavesAudio.central"}));
}

} // namespace
