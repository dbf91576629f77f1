#pragma once

class QLineEdit;
class QWidget;

namespace SearchField {

// Escape in a search field clears it; Escape in the empty field leaves it: the keyboard moves to `searched` (the list
// it searches) when one is given, else the key goes on as if the field were not there, so a sheet closes as Escape
// closes it anywhere else.
void clearOnEscape(QLineEdit *field, QWidget *searched = nullptr);

} // namespace SearchField
