/*
 * Holds each shell text as a table of ten UTF-16 literals, one per interface language, and returns
 * the entry at the language's position in Lang. The tables are function-local statics built once;
 * each call only copies the chosen literal into a QString. Every table must list its entries in
 * Lang's order, since pick() indexes by the enum's integer value, so a new language needs an entry
 * in each table and a larger array size.
 */
#include "Views/Kit/ShellTexts.h"

namespace ShellTexts {

namespace {
// en, hr, de, es, fr, it, pt, nl, pl, ja: the order of Lang.
QString pick(Lang lang, const char16_t *const (&texts)[10]) { return QString::fromUtf16(texts[int(lang)]); }
} // namespace

QString settingsCommand(Lang lang)
{
    // Each entry ends in the single ellipsis character, not three stops.
    static const char16_t *const texts[10] = {u"Settings…",      u"Postavke…",     u"Einstellungen…", u"Ajustes…",
                                              u"Réglages…",      u"Impostazioni…", u"Definições…",    u"Instellingen…",
                                              u"Ustawienia…",    u"設定…"};
    // Indexed by int(lang): English at 0 and Japanese at 9, in the order noted above pick().
    return pick(lang, texts);
}

QString noResultsTitle(Lang lang, const QString &search)
{
    // An empty search gets the title without quotes rather than a pair of empty quote marks.
    if (search.isEmpty()) {
        static const char16_t *const texts[10] = {u"No Results",        u"Nema rezultata",   u"Keine Ergebnisse",
                                                  u"No hay resultados", u"Aucun résultat",   u"Nessun risultato",
                                                  u"Nenhum resultado",  u"Geen resultaten",  u"Brak wyników",
                                                  u"結果なし"};
        return pick(lang, texts);
    }
    // Each language quotes as its sentences in the table do; French sets the guillemets apart with no-break spaces, so
    // that a line never breaks inside them.
    static const char16_t *const texts[10] = {
        u"No Results for “%1”",
        u"Nema rezultata za „%1”",
        u"Keine Ergebnisse für „%1“",
        u"No hay resultados para «%1»",
        u"Aucun résultat pour «\u00A0%1\u00A0»",
        u"Nessun risultato per «%1»",
        u"Nenhum resultado para “%1”",
        u"Geen resultaten voor ‘%1’",
        u"Brak wyników dla „%1”",
        u"「%1」の結果なし"};
    // replace() puts the search text in once and does not scan it again, so a "%1" or "%2" the
    // user typed stays as typed; "50%" in English gives No Results for “50%”. The Japanese
    // template starts with %1, so there the search text comes first, in corner brackets.
    return pick(lang, texts).replace(QStringLiteral("%1"), search);
}

QString noResultsHint(Lang lang)
{
    // Each entry is a full sentence ending in its language's stop, the Japanese one with its own
    // full stop.
    static const char16_t *const texts[10] = {
        u"Check the spelling or try a new search.",
        u"Provjerite pravopis ili pokušajte s novim pretraživanjem.",
        u"Überprüfen Sie die Schreibweise oder versuchen Sie es mit einer neuen Suche.",
        u"Comprueba la ortografía o realiza una nueva búsqueda.",
        u"Vérifiez l’orthographe ou lancez une nouvelle recherche.",
        u"Controlla l’ortografia o prova con una nuova ricerca.",
        u"Verifique a ortografia ou tente uma nova pesquisa.",
        u"Controleer de spelling of probeer een nieuwe zoekopdracht.",
        u"Sprawdź pisownię lub spróbuj nowego wyszukiwania.",
        u"スペルを確認するか、新しい検索を試してください。"};
    return pick(lang, texts);
}

QString quitWhenApplied(Lang lang)
{
    // Only the sentence around the program's name changes between languages; the name itself stays
    // as it is.
    static const char16_t *const texts[10] = {
        u"Velmor quits as soon as the changes are applied.",
        u"Velmor se zatvara čim se promjene primijene.",
        u"Velmor wird beendet, sobald die Änderungen angewendet sind.",
        u"Velmor se cerrará en cuanto se apliquen los cambios.",
        u"Velmor se fermera dès que les modifications seront appliquées.",
        u"Velmor si chiuderà non appena le modifiche saranno applicate.",
        u"O Velmor será encerrado assim que as alterações forem aplicadas.",
        u"Velmor stopt zodra de wijzigingen zijn toegepast.",
        u"Velmor zakończy działanie, gdy tylko zmiany zostaną zastosowane.",
        u"変更の適用が終わりしだい Velmor を終了します。",
    };
    return pick(lang, texts);
}

QString switchedOff(Lang lang)
{
    // Lowercase in every language that has case.
    static const char16_t *const texts[10] = {u"off",         u"isključeno", u"deaktiviert", u"desactivado",
                                              u"désactivé",   u"disattivato", u"desativado",  u"uit",
                                              u"wyłączone",   u"オフ"};
    return pick(lang, texts);
}

QString notAnswering(Lang lang)
{
    // The hint that follows is a separate table, so the two can be shown apart.
    static const char16_t *const texts[10] = {
        u"Velmor is already running but is not answering.",
        u"Velmor je već pokrenut, ali ne odgovara.",
        u"Velmor läuft bereits, reagiert aber nicht.",
        u"Velmor ya está abierto, pero no responde.",
        u"Velmor est déjà ouvert, mais ne répond pas.",
        u"Velmor è già aperto, ma non risponde.",
        u"O Velmor já está aberto, mas não responde.",
        u"Velmor is al geopend, maar reageert niet.",
        u"Velmor jest już uruchomiony, ale nie odpowiada.",
        u"Velmor はすでに起動していますが、応答していません。",
    };
    return pick(lang, texts);
}

QString notAnsweringHint(Lang lang)
{
    static const char16_t *const texts[10] = {
        u"Wait a moment and open it again, or quit it and start it anew.",
        u"Pričekajte trenutak i ponovno ga otvorite ili ga zatvorite i pokrenite iznova.",
        u"Warten Sie einen Moment und öffnen Sie es erneut, oder beenden Sie es und starten Sie es neu.",
        u"Espera un momento y vuelve a abrirlo, o ciérralo y ábrelo de nuevo.",
        u"Patientez un instant et rouvrez-le, ou quittez-le et relancez-le.",
        u"Attendi un momento e riaprilo, oppure chiudilo e avvialo di nuovo.",
        u"Aguarde um momento e abra-o novamente, ou encerre-o e inicie-o de novo.",
        u"Wacht even en open het opnieuw, of stop het en start het opnieuw.",
        u"Poczekaj chwilę i otwórz go ponownie albo zamknij go i uruchom od nowa.",
        u"しばらく待ってからもう一度開くか、終了してから起動し直してください。",
    };
    return pick(lang, texts);
}

QString clearSearch(Lang lang)
{
    // Title case in English, sentence case in the other languages.
    static const char16_t *const texts[10] = {
        u"Clear Search",          u"Očisti pretraživanje", u"Suche löschen",         u"Borrar búsqueda",
        u"Effacer la recherche",  u"Cancella ricerca",     u"Limpar pesquisa",       u"Zoekopdracht wissen",
        u"Wyczyść wyszukiwanie",  u"検索をクリア"};
    return pick(lang, texts);
}

QString pickerShows(Lang lang)
{
    // Spanish and Portuguese share the word Mostrar, yet each keeps its own slot so the indexes
    // stay in line.
    static const char16_t *const texts[10] = {u"Show",     u"Prikaži", u"Anzeigen",  u"Mostrar", u"Afficher",
                                              u"Mostra",   u"Mostrar", u"Weergeven", u"Pokaż",   u"表示"};
    return pick(lang, texts);
}

QString kindOfMode(Lang lang)
{
    // Spanish and Portuguese entries are the same text; both slots are still needed.
    static const char16_t *const texts[10] = {u"Kind of mode",  u"Vrsta načina",     u"Art des Modus", u"Tipo de modo",
                                              u"Type de mode",  u"Tipo di modalità", u"Tipo de modo",  u"Soort modus",
                                              u"Rodzaj trybu",  u"モードの種類"};
    return pick(lang, texts);
}

} // namespace ShellTexts
