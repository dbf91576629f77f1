/*
 * Short interface texts, each with one translation per language, chosen by indexing a ten-entry
 * table with the Lang value. Every table must list the languages in the order the comment below
 * gives, or the wrong translation is shown. pick copies the chosen UTF-16 literal into a new
 * QString.
 */
#include "Views/ShellTexts.h"

namespace ShellTexts {

namespace {
// en, hr, de, es, fr, it, pt, nl, pl, ja: the order of Lang.
QString pick(Lang lang, const char16_t *const (&texts)[10]) { return QString::fromUtf16(texts[int(lang)]); }
} // namespace

QString settingsCommand(Lang lang)
{
    static const char16_t *const texts[10] = {u"Settings…",      u"Postavke…",     u"Einstellungen…", u"Ajustes…",
                                              u"Réglages…",      u"Impostazioni…", u"Ajustes…",       u"Instellingen…",
                                              u"Ustawienia…",    u"設定…"};
    return pick(lang, texts);
}

QString notAvailableYet(Lang lang)
{
    static const char16_t *const texts[10] = {u"Not available yet",   u"Još nije dostupno",
                                              u"Noch nicht verfügbar", u"Aún no disponible",
                                              u"Pas encore disponible", u"Non ancora disponibile",
                                              u"Ainda não disponível", u"Nog niet beschikbaar",
                                              u"Jeszcze niedostępne",  u"まだ利用できません"};
    return pick(lang, texts);
}

} // namespace ShellTexts
