/*
 * Identifies the screen in the main window's detail column by kind, plus a mode id for modes.
 * Equality and hashing look at the mode id only for the mode kind. The shell title comes from the
 * localized strings and is absent for the kinds whose screens title themselves.
 */
#pragma once

#include "Localization.h"

#include <QHash>
#include <QString>

#include <optional>

// What the main window shows in its detail column.
struct Pane {
    enum class Kind { dashboard, all, allOn, sibelius, mode, duplicates, diskUsage, problemFinder, libraryCheck };

    Kind kind = Kind::dashboard;
    QString modeId; // only for `mode`

    static Pane dashboard() { return {Kind::dashboard, {}}; }
    static Pane all() { return {Kind::all, {}}; }
    static Pane allOn() { return {Kind::allOn, {}}; }
    static Pane sibelius() { return {Kind::sibelius, {}}; }
    static Pane mode(const QString &id) { return {Kind::mode, id}; }
    static Pane duplicates() { return {Kind::duplicates, {}}; }
    static Pane diskUsage() { return {Kind::diskUsage, {}}; }
    static Pane problemFinder() { return {Kind::problemFinder, {}}; }
    static Pane libraryCheck() { return {Kind::libraryCheck, {}}; }

    friend bool operator==(const Pane &a, const Pane &b)
    {
        // Panes of any other kind are equal whatever their modeId holds.
        return a.kind == b.kind && (a.kind != Kind::mode || a.modeId == b.modeId);
    }

    // The window title the shell gives the pane's screen; none where the screen sets its own (the modes).
    std::optional<QString> shellTitle(Lang lang) const
    {
        switch (kind) {
        case Kind::dashboard: return loc(LKey::home, lang);
        case Kind::all: return loc(LKey::allPlugins, lang);
        case Kind::duplicates: return loc(LKey::duplicates, lang);
        case Kind::diskUsage: return loc(LKey::diskUsage, lang);
        case Kind::problemFinder: return loc(LKey::findProblem, lang);
        case Kind::libraryCheck: return loc(LKey::libraryCheck, lang);
        case Kind::allOn:
        case Kind::sibelius:
        case Kind::mode: return std::nullopt;
        }
        // Reached only when `kind` holds a value outside the enumerators, such as one made by a
        // cast.
        return std::nullopt;
    }
};

inline size_t qHash(const Pane &pane, size_t seed = 0)
{
    // The mode id joins the hash only for mode panes, as in operator==, so equal panes always hash
    // alike.
    return pane.kind == Pane::Kind::mode ? qHashMulti(seed, int(pane.kind), pane.modeId) : qHashMulti(seed, int(pane.kind));
}
