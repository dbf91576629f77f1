#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// The foot of a sheet: Cancel and the sheet's action side by side at the right, the action the default button in
// the prominent look. Cancel rejects the dialog; the caller sets the texts and connects the action.
struct SheetButtons {
    QPushButton *cancel;
    QPushButton *action;

    // Adds the row at the end of `column`, the dialog's own layout.
    static SheetButtons addTo(QDialog *dialog, QBoxLayout *column);
};
