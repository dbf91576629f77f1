#pragma once

#include "Localization.h"

#include <QString>

// The few texts of the shell that macOS's own menus and frameworks supply there, but this program must show itself
// on other desktops. They follow the interface language like every table text.
namespace ShellTexts {

// The menu command that opens the settings window ("Settings…").
QString settingsCommand(Lang lang);
// The title of the view for a search without results: "No Results for “search”", or "No Results" without a search
// text. The search text is data, put in as it stands and never read as a placeholder.
QString noResultsTitle(Lang lang, const QString &search);
// The hint under that title ("Check the spelling or try a new search.").
QString noResultsHint(Lang lang);

// The apply sheet's note when the user quit while the renames run.
QString quitWhenApplied(Lang lang);

// Said after a format that is switched off where its badge shows that by colour alone ("off").
QString switchedOff(Lang lang);

// A later start of the program whose running copy takes its request but does not answer it (it hangs, or is
// stopped): the alert's sentence, and the hint under it.
QString notAnswering(Lang lang);
QString notAnsweringHint(Lang lang);

// What screen readers hear for controls that show no text of their own: the button that clears a search field, the
// picker's choice between all plug-ins and the chosen ones, and the new-mode sheet's choice of how a mode is made.
QString clearSearch(Lang lang);
QString pickerShows(Lang lang);
QString kindOfMode(Lang lang);

} // namespace ShellTexts
