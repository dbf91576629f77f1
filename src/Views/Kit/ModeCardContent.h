#pragma once

#include "Model/Types/PluginModel.h"
#include "Views/Kit/Theme.h"

#include <QList>
#include <QString>

#include <optional>

// What a mode card says, without widgets: the Home model works it out, the card draws it.
struct ModeCardContent {
    QString title;
    QString text;
    QList<PluginFormat> formats;
    QString badge;                               // the state word at the top; none when empty
    std::optional<Theme::SystemColor> badgeTint;
    QString primary;                             // the button's text
    bool primaryDisabled = false;

    friend bool operator==(const ModeCardContent &, const ModeCardContent &) = default;
};
