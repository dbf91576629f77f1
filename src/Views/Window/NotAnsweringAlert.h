#pragma once

#include "Localization.h"

#include <QString>

class QMessageBox;

// What a later start shows when the running copy of the program took its request but never answered: without it,
// the start would end and nothing would appear.
namespace NotAnsweringAlert {

// The interface language the user chose, as the settings file at `settingsFile` holds it (read only: the file is
// the running copy's); English when the file, or the choice in it, cannot be read.
Lang settingsLanguage(const QString &settingsFile);

// Opens the alert without blocking; it deletes itself once closed.
QMessageBox *open(Lang lang);

} // namespace NotAnsweringAlert
