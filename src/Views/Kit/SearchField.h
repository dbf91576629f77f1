#pragma once

class QLineEdit;
class QWidget;

namespace SearchField {

// Makes `field` a search field. Escape in it clears it; Escape in the empty field leaves it: the keyboard moves to
// `searched` (the list it searches) when one is given, else the key goes on as if the field were not there, so a
// sheet closes as Escape closes it anywhere else. Find (Ctrl+F) anywhere in the field's window, while the field is
// shown, puts the keyboard in it with its text selected, so typing starts a new search.
void clearOnEscape(QLineEdit *field, QWidget *searched = nullptr);

} // namespace SearchField
