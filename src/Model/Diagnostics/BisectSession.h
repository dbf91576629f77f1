#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The saved state of one search for the plug-in that stops a host from opening. Plug-in ids are PluginItem ids.
struct BisectSession {
    QString appID;          // bundle identifier of the host under test
    QStringList candidates; // every plug-in of the test, in test order; fixed for the whole search
    QStringList suspects;   // those that can still be the culprit, in test order
    QStringList keptOff;    // cleared ones that stay off for the rest of the search, in the order they were cleared
    qint64 round = 1;
    qint64 totalRounds = 1; // an estimate, raised whenever round passes it
    std::optional<QString> foundID;
    std::optional<bool> restoring;
    std::optional<bool> keepCulpritOff;

    // Absent and false differ: a session that never asked about the culprit is not one that chose to restore it.
    friend bool operator==(const BisectSession &, const BisectSession &) = default;

    bool isRestoring() const { return restoring.value_or(false); }

    // The plug-ins that must be off in the current step: while restoring only a culprit kept off; otherwise the
    // cleared ones and the first half of the suspects (the smaller half when their number is odd).
    QSet<QString> offNow() const;

    // Compact JSON with the field names as keys; the three optional fields only when they hold a value.
    QByteArray toJson() const;
    // None unless the six required keys are present with values of their types; the optional ones may be absent
    // or null. Unknown keys are ignored.
    static std::optional<BisectSession> fromJson(const QByteArray &json);

    // Rounds a halving search over n plug-ins needs at most: the ceiling of log2(max(n, 2)).
    static qint64 roundsFor(qsizetype candidateCount);
};
