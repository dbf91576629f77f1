#pragma once

#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"
#include "Views/Kit/ModeCardContent.h"
#include "Views/Kit/Pane.h"
#include "Views/Kit/Theme.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class PluginStore;

// Everything the Home dashboard shows, worked out afresh from the store: the rules live here, the widgets only draw.
struct HomeCard : ModeCardContent {
    enum class Kind { sibelius, allOn, mode, suggestion };
    Kind kind = Kind::sibelius;
    std::optional<PluginMode> mode;  // `mode` cards
    std::optional<HostApp> host;     // `suggestion` cards

    friend bool operator==(const HomeCard &, const HomeCard &) = default;
};

struct HomeRow {
    enum class Kind { severalFormats, turnedOff, diskUsage };
    Kind kind = Kind::diskUsage;
    QString symbol;
    Theme::SystemColor color = Theme::SystemColor::blue;
    QString title;
    QString detail;
    QString value;
    QString action;
    Pane target;

    friend bool operator==(const HomeRow &, const HomeRow &) = default;
};

struct HomeModel {
    // The library's first scan has not published yet: the page says that it is scanning and shows no figure, since
    // every figure of a library not yet read would be wrong ("0 of 0").
    bool scanning = false;
    QString stateTitle;
    QString status; // "Plugins on: %d of %d."
    QString modesTitle, modesSub;
    QList<HomeCard> cards;
    QString newModeTitle, newModeHint;
    QString libraryTitle, librarySub;
    QList<HomeRow> rows;

    friend bool operator==(const HomeModel &, const HomeModel &) = default;

    // `hosts` are the installed known hosts; `now` dates the modes' last applies; `locale`, the system's, words the dates when
    // it speaks the interface language.
    static HomeModel build(const PluginStore &store, const QList<HostApp> &hosts, const QDateTime &now,
                           const QLocale &locale = QLocale::system());
    // The installed hosts no mode is made for that load a format the library shows, in the order of `hosts`.
    static QList<HostApp> suggestions(const PluginStore &store, const QList<HostApp> &hosts);
};
