/*
 * Builds the footer row and returns its two buttons by value for the caller to label and connect;
 * the leading stretch pushes both to the trailing end, 10 apart.
 */
#include "Views/Kit/SheetButtons.h"

#include "Views/Kit/Theme.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

SheetButtons SheetButtons::addTo(QDialog *dialog, QBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    SheetButtons buttons{new QPushButton, new QPushButton};
    // Return in a text field presses the action, never Cancel.
    buttons.cancel->setAutoDefault(false);
    buttons.action->setDefault(true);
    Theme::makeProminent(buttons.action);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.action);
    column->addLayout(row);
    return buttons;
}
