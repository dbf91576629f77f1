/*
 * Holds the translation tables and the text formatter to their rules. One test walks every key in
 * every language for non-empty text, the missing-key marker, identical placeholder sequences and
 * stray percent signs. Others pin exact wording for chosen rows, French and Japanese punctuation,
 * the desktop entry's translated fields and the quoting of button labels inside sentences. The
 * last tests drive locIn on tables they modify to show its fallback order, then the exact code
 * lookup of Langs and formatText's substitution rules.
 */
#include "Localization.h"

#include "QtPrinters.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Returns every %d and %@ in order of appearance, so "%@ updated: %d plugins" gives ["%@", "%d"];
// comparing these lists requires each translation to keep English's placeholders in English's
// order, because arguments fill them by position.
QStringList placeholders(const QString &text)
{
    QStringList found;
    static const QRegularExpression pattern(QStringLiteral("%[d@]"));
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        found.append(match.captured());
    return found;
}

TEST(Localization, EveryKeyHasAProperTextInEveryLanguage)
{
    const QList<LKey> keys = LKeys::allCases();
    // The key count is pinned, so adding or removing a key fails here until the number is updated
    // too.
    ASSERT_EQ(keys.size(), 274);
    for (LKey key : keys) {
        // English defines the placeholder sequence every other language must repeat.
        const QString english = loc(key, Lang::en);
        const QStringList expected = placeholders(english);
        for (Lang lang : Langs::allCases()) {
            const QString text = loc(key, lang);
            SCOPED_TRACE((LKeys::name(key) + QLatin1Char('/') + Langs::code(lang)).toStdString());
            EXPECT_FALSE(text.trimmed().isEmpty());
            // "?" followed by the key name is what the lookup shows when no table holds the key,
            // so this catches keys left untranslated.
            EXPECT_NE(text, QLatin1Char('?') + LKeys::name(key));
            EXPECT_EQ(placeholders(text), expected);
            // After the placeholders, no "%" may be left: it would be read as a format by a printf-style formatter.
            EXPECT_FALSE(QString(text).remove(QRegularExpression(QStringLiteral("%[d@]"))).contains(QLatin1Char('%')));
            // Three dots are refused; the texts use the single ellipsis character "…" instead.
            EXPECT_FALSE(text.contains(QLatin1String("...")));
        }
    }
}

TEST(Localization, TheFiveRowsGivenInFull)
{
    // Each list follows the order of Langs::allCases, en, hr, de, es, fr, it, pt, nl, pl, ja, and
    // is matched by index.
    const std::pair<LKey, QStringList> rows[] = {
        {LKey::scanning,
         {"Scanning…", "Skeniram…", "Wird gescannt…", "Escaneando…", "Analyse en cours…", "Scansione in corso…",
          "A analisar…", "Scannen…", "Skanowanie…", "スキャン中…"}},
        {LKey::msgScanned,
         {"Scanned: %d plugins.", "Skenirano: %d pluginova.", "Gescannt: %d Plug-ins.", "Escaneados: %d plugins.",
          "Analysés : %d plugins.", "Scansionati: %d plugin.", "Analisados: %d plugins.", "Gescand: %d plug-ins.",
          "Przeskanowano: %d wtyczek.", "スキャン完了: %d プラグイン。"}},
        {LKey::msgModeUpdated,
         {"%@ updated: %d plugins", "%@ ažuriran: %d pluginova", "%@ aktualisiert: %d Plug-ins",
          "%@ actualizado: %d plugins", "%@ mis à jour : %d plugins", "%@ aggiornata: %d plugin",
          "%@ atualizado: %d plugins", "%@ bijgewerkt: %d plug-ins", "%@ zaktualizowano: %d wtyczek",
          "%@ を更新: %d 個"}},
        {LKey::openVelmor,
         {"Open Velmor", "Otvori Velmoru", "Velmor öffnen", "Abrir Velmor", "Ouvrir Velmor", "Apri Velmor",
          "Abrir Velmor", "Open Velmor", "Otwórz Velmorę", "Velmor を開く"}},
        {LKey::quitVelmor,
         {"Quit Velmor", "Zatvori Velmoru", "Velmor beenden", "Salir de Velmor", "Quitter Velmor", "Esci da Velmor",
          "Sair do Velmor", "Stop Velmor", "Zakończ Velmorę", "Velmor を終了"}},
    };
    for (const auto &[key, texts] : rows) {
        const QList<Lang> langs = Langs::allCases();
        for (qsizetype i = 0; i < langs.size(); ++i)
            EXPECT_EQ(loc(key, langs[i]), texts[i]) << LKeys::name(key).toStdString() << '/' << i;
    }
}

// Reviewed texts whose earlier wording misled: a state read as a command, "Deaktiviert" read as already off, a
// count of 1 with a plural noun, labels too long for their buttons.
TEST(Localization, ReviewedTextsKeepTheirMeaning)
{
    struct Case {
        LKey key;
        Lang lang;
        const char *text;
    };
    const Case cases[] = {
        {LKey::openedFine, Lang::it, "Si è aperta bene"},
        {LKey::rescan, Lang::it, "Riscansiona"},
        {LKey::allPluginsOn, Lang::ja, "すべてのプラグインがオン"},
        {LKey::remove, Lang::ja, "リストから削除"},
        // A plural count takes a plural verb.
        {LKey::turnsOff, Lang::de, "Zu deaktivieren"},
        {LKey::keepsOn, Lang::de, "Bleiben aktiv"},
        {LKey::modeCardDesc, Lang::de, "Zu deaktivieren: %d. Bleiben aktiv: %d."},
        {LKey::notSure, Lang::pt, "Não sei"},
        {LKey::notSure, Lang::es, "No lo sé"},
        {LKey::loginFailed, Lang::fr, "Impossible de modifier «\u00a0Ouvrir à la connexion\u00a0» (%@)\u00a0: %@"},
        // "Copias" alone are the plug-in copies of the disk usage screen.
        {LKey::showBackups, Lang::es, "Ver copias de seguridad"},
        {LKey::showBackups, Lang::pt, "Ver cópias de segurança"},
        {LKey::msgImportStaged, Lang::nl, "Klaargezette wijzigingen uit de import: %d. Klik op ‘Pas toe’."},
        // %@ holds one path or several joined by ", ": the sentence reads right for either.
        {LKey::msgNotSwitched, Lang::en,
         "Not switched (name not valid UTF-8 text): %@. Rename in the file manager, then scan again."},
        // The tables say aktivieren/deaktivieren, uključiti/isključiti; "omgezet" beside UTF-8 reads as converted.
        {LKey::msgNotSwitched, Lang::de,
         "Nicht geändert (Name ist kein gültiger UTF-8-Text): %@. Ändern Sie den Namen im Dateimanager und scannen "
         "Sie erneut."},
        {LKey::msgNotSwitched, Lang::hr,
         "Nije promijenjeno (naziv nije valjan UTF-8 tekst): %@. Promijenite naziv u upravitelju datoteka, zatim "
         "ponovno skenirajte."},
        {LKey::msgNotSwitched, Lang::nl,
         "Niet gewijzigd (naam is geen geldige UTF-8-tekst): %@. Wijzig de naam in het bestandsbeheer en scan opnieuw."},
        {LKey::nameNotText, Lang::de,
         "Der Dateiname dieses Plug-ins ist kein gültiger UTF-8-Text, daher lässt es sich weder aktivieren noch "
         "deaktivieren. Benennen Sie es im Dateimanager um und scannen Sie erneut."},
        {LKey::nameNotText, Lang::hr,
         "Naziv datoteke ovog plugina nije valjan UTF-8 tekst pa se plugin ne može uključiti ni isključiti. "
         "Preimenujte ga u upravitelju datoteka, zatim ponovno skenirajte."},
    };
    // The expected literals are UTF-8 bytes, so they are decoded before comparing.
    for (const Case &c : cases)
        EXPECT_EQ(loc(c.key, c.lang), QString::fromUtf8(c.text)) << LKeys::name(c.key).toStdString();

    struct Counted {
        LKey key;
        Lang lang;
        const char *one;
    };
    // Each expected text puts the count after a label, so a count of 1 never sits beside a plural
    // noun.
    const Counted counted[] = {
        {LKey::msgExported, Lang::de, "Exportierte Einträge: 1."},
        {LKey::msgDoneOk, Lang::es, "Listo. Aplicados: 1, fallidos: 0."},
        {LKey::andMore, Lang::fr, "Autres\u00a0: 1"},
        {LKey::cacheProTools, Lang::pt, "Entradas na cache de plugins AAX: 1"},
    };
    for (const Counted &c : counted)
        EXPECT_EQ(locf(c.key, c.lang, {qint64(1)}), QString::fromUtf8(c.one)) << LKeys::name(c.key).toStdString();

    // "Applying: 3…" reads as a number cut short; the count stands in brackets where the sentence does not hold it.
    const QStringList applying{"Applying 3 changes…",
                               "Primjenjujem promjene (3)…",
                               "Änderungen werden angewendet (3)…",
                               "Aplicando cambios (3)…",
                               "Application des modifications (3)…",
                               "Applicazione delle modifiche (3)…",
                               "A aplicar alterações (3)…",
                               "Wijzigingen toepassen (3)…",
                               "Stosowanie zmian (3)…",
                               "3 件の変更を適用中…"};
    const QList<Lang> langs = Langs::allCases();
    // The expected list is indexed in the same language order as Langs::allCases.
    for (qsizetype i = 0; i < langs.size(); ++i)
        EXPECT_EQ(locf(LKey::msgApplying, langs[i], {qint64(3)}), applying[i]) << Langs::code(langs[i]).toStdString();
}

// French sets ":", ";", "?" and "!" apart with a no-break space, or the sign wraps alone onto the next line of a
// narrow label. The two rows whose wording is fixed keep their ordinary space.
TEST(Localization, FrenchSignsNeverWrapAlone)
{
    // An ordinary space before the sign is the breakable form; the glued pattern catches a sign
    // with no space before it at all.
    static const QRegularExpression breakable(QStringLiteral(" [:;?!]"));
    // Glued to its word is as wrong: French always sets these signs apart.
    static const QRegularExpression glued(QStringLiteral("[^ \u00a0][:;?!]"));
    // Only the no-break space form is counted, to prove such signs exist.
    static const QRegularExpression apart(QStringLiteral("\u00a0[:;?!]"));
    int signs = 0;
    for (LKey key : LKeys::allCases()) {
        // TheFiveRowsGivenInFull pins both rows with an ordinary space before the French colon, so
        // they are left out here.
        if (key == LKey::msgScanned || key == LKey::msgModeUpdated)
            continue;
        const QString text = loc(key, Lang::fr);
        EXPECT_FALSE(text.contains(breakable)) << LKeys::name(key).toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(glued)) << LKeys::name(key).toStdString() << ": " << text.toStdString();
        signs += text.count(apart);
    }
    // The floor keeps the test from passing vacuously on French texts that set no sign apart at
    // all.
    EXPECT_GT(signs, 40);
}

// Japanese sets the full-width colon, with no space after it; only the two rows whose wording is fixed keep ": ".
TEST(Localization, JapaneseSetsTheFullWidthColon)
{
    int colons = 0;
    for (LKey key : LKeys::allCases()) {
        // Both skipped rows are pinned in Japanese with an ASCII colon, as in "スキャン完了: %d プラグイン。".
        if (key == LKey::msgScanned || key == LKey::msgModeUpdated)
            continue;
        const QString text = loc(key, Lang::ja);
        EXPECT_FALSE(text.contains(QLatin1Char(':'))) << LKeys::name(key).toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("\uff1a "))) << LKeys::name(key).toStdString();
        colons += text.count(QChar(0xff1a));
    }
    // As for French, a floor on the count of full-width colons keeps the test from passing on
    // texts that have none.
    EXPECT_GT(colons, 10);
}

// The desktop's menu describes Velmor in the interface's languages, in the words of the About window.
TEST(Localization, TheDesktopEntryDescribesVelmorInEveryLanguage)
{
    QFile file(QStringLiteral(VELMOR_DATA_DIR "/velmor.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QHash<QString, QString> values;
    // Splits each line at its first "=", so values may contain "="; group headers and blank lines
    // have none and are skipped, and a key seen twice keeps its last value.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    for (Lang lang : Langs::allCases()) {
        // English reads the bare keys and every other language reads Key[code], the form desktop
        // entries use for localised fields.
        const QString suffix = lang == Lang::en ? QString() : QLatin1Char('[') + Langs::code(lang) + QLatin1Char(']');
        SCOPED_TRACE(Langs::code(lang).toStdString());
        EXPECT_EQ(values.value(QStringLiteral("Comment") + suffix), loc(LKey::aboutTagline, lang));
        EXPECT_FALSE(values.value(QStringLiteral("GenericName") + suffix).isEmpty());
        // The menu's search finds Velmor by the words of each language, the format names included.
        const QStringList keywords = values.value(QStringLiteral("Keywords") + suffix).split(QLatin1Char(';'));
        // Both names checked here must survive in every language's keyword list.
        EXPECT_TRUE(keywords.contains(QStringLiteral("VST3")) && keywords.contains(QStringLiteral("Sibelius")));
        // A translated list identical to the English one would mean the language was only copied
        // over.
        if (lang != Lang::en)
            EXPECT_NE(keywords, values.value(QStringLiteral("Keywords")).split(QLatin1Char(';')));
    }
    EXPECT_EQ(values.value(QStringLiteral("Name")), QStringLiteral("Velmor"));
}

// A sentence that names a button quotes the button's own text, so the two cannot drift apart unnoticed.
TEST(Localization, SentencesQuoteTheButtonsTheyName)
{
    struct Quotes {
        Lang lang;
        QString open;
        QString close;
    };
    // Only these languages are checked; French sets a no-break space inside its guillemets.
    const Quotes quotes[] = {
        {Lang::hr, "„", "”"},
        {Lang::de, "„", "“"},
        {Lang::es, "«", "»"},
        {Lang::fr, "«\u00a0", "\u00a0»"},
        {Lang::it, "«", "»"},
        {Lang::pt, "“", "”"},
        {Lang::nl, "‘", "’"},
        {Lang::pl, "„", "”"},
    };
    // Each pair names a sentence and the button whose label it must quote.
    const std::pair<LKey, LKey> sentences[] = {
        {LKey::licenceNote, LKey::notSure},
        {LKey::loginFailed, LKey::openAtLogin},
        {LKey::msgStagedSibelius, LKey::applyBtn},
        {LKey::msgStagedEnableAll, LKey::applyBtn},
        {LKey::msgStagedDisableSel, LKey::applyBtn},
        {LKey::msgStagedEnableSel, LKey::applyBtn},
        {LKey::msgImportStaged, LKey::applyBtn},
        {LKey::compareFooter, LKey::exportList},
        {LKey::cachesFooter, LKey::resetEllipsis},
        {LKey::backupDesc, LKey::applyBtn},
    };
    for (const Quotes &q : quotes) {
        for (const auto &[sentence, button] : sentences) {
            QString name = loc(button, q.lang);
            // "Reset…" is named without its ellipsis.
            if (button == LKey::resetEllipsis)
                name.chop(1);
            // The label must appear exactly, between the language's own quote marks, so renaming a
            // button without its sentence fails here.
            EXPECT_TRUE(loc(sentence, q.lang).contains(q.open + name + q.close))
                << LKeys::name(sentence).toStdString() << '/' << Langs::code(q.lang).toStdString() << ": "
                << loc(sentence, q.lang).toStdString();
        }
    }
}

TEST(Localization, FallbacksOfTheLookup)
{
    // The main table holds per-language fields such as hr for each key; the extra tables are maps
    // per language, here ja and pt.
    MainTable main = LTABLE();
    ExtraTables extra = EXTRA();
    // Each table answers for its own languages.
    EXPECT_EQ(locIn(main, extra, LKey::rescan, Lang::ja), extra[Lang::ja][LKey::rescan]);
    EXPECT_EQ(locIn(main, extra, LKey::rescan, Lang::hr), main[LKey::rescan].hr);
    EXPECT_EQ(locIn(main, extra, LKey::rescan, Lang::en), QStringLiteral("Rescan"));

    // A key missing from an extra language's map falls back to English.
    extra[Lang::pt].remove(LKey::rescan);
    EXPECT_EQ(locIn(main, extra, LKey::rescan, Lang::pt), QStringLiteral("Rescan"));

    // A key in no table shows its name.
    main.remove(LKey::rescan);
    // With the key gone from the main table as well, English, a main-table language and pt, whose
    // extra entry was removed above, all show the marker.
    for (Lang lang : {Lang::en, Lang::de, Lang::pt})
        EXPECT_EQ(locIn(main, extra, LKey::rescan, lang), QStringLiteral("?rescan"));
}

TEST(Localization, LanguagesByExactCode)
{
    // fromCode matches exactly: uppercase "EN" and the non-code "jp" give nothing, and every code
    // maps back to its own language.
    EXPECT_EQ(Langs::fromCode(QStringLiteral("ja")), Lang::ja);
    EXPECT_FALSE(Langs::fromCode(QStringLiteral("EN")));
    EXPECT_FALSE(Langs::fromCode(QStringLiteral("jp")));
    EXPECT_EQ(Langs::allCases().size(), 10);
    EXPECT_EQ(Langs::displayName(Lang::ja), QStringLiteral("日本語"));
    for (Lang lang : Langs::allCases())
        EXPECT_EQ(Langs::fromCode(Langs::code(lang)), lang);
}

TEST(FormatText, FillsInOrderAndNeverReadsAnArgumentAsAFormat)
{
    struct Case {
        const char *text;
        std::initializer_list<FormatArg> args;
        const char *expected;
    };
    // Arguments are inserted as they are and never rescanned, so "%@" inside an argument stays;
    // placeholders beyond the arguments stay literal; "%%" yields one "%"; a lone trailing "%" is
    // kept; a 64-bit count keeps all its digits.
    const Case cases[] = {
        {"%@ updated: %d plugins", {QStringLiteral("Live"), qint64(3)}, "Live updated: 3 plugins"},
        {"%@ updated: %d plugins", {QStringLiteral("100% %@ %d %1 %n"), qint64(-2)},
         "100% %@ %d %1 %n updated: -2 plugins"},
        {"%@ and %@", {QStringLiteral("%@"), QStringLiteral("b")}, "%@ and b"},
        {"Done: %d applied, 0 failed.", {qint64(12345678901)}, "Done: 12345678901 applied, 0 failed."},
        {"no placeholders", {qint64(1)}, "no placeholders"},
        {"missing %d and %@", {qint64(1)}, "missing 1 and %@"},
        {"trailing %", {}, "trailing %"},
        {"%%d is literal", {qint64(5)}, "%d is literal"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatText(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected)) << c.text;
    // The same holds through locf: "%1" and "$(x)" in the argument reach the output unchanged.
    EXPECT_EQ(locf(LKey::msgModeUpdated, Lang::ja, {QStringLiteral("Mix %1 $(x)"), qint64(4)}),
              QStringLiteral("Mix %1 $(x) を更新: 4 個"));
}

} // namespace
