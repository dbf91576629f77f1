#pragma once

#include <QList>
#include <QString>

// A rename the apply carries out, and what a batch of them came to.
struct RenameMove {
    QString from;
    QString to;
};

// A rename that failed for a reason no administrator's password mends, with the reason as an errno: EEXIST when
// its target is taken, ENOENT when its source is gone, or what else a direct rename answered.
struct RenameFailure {
    RenameMove move;
    int error = 0;
};

struct ApplyResult {
    int ok = 0;
    int fail = 0; // every rename not carried out, those below included
    // The failed renames that never went to the privileged run: asking for the password would not have helped.
    QList<RenameFailure> unmendable;
};
