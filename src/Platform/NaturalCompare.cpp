#include "Platform/NaturalCompare.h"

// Walks both strings in step, comparing digit runs by numeric value and other characters
// case-folded with a locale-aware comparison; when one string is a prefix of the other, the
// shorter sorts first.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare the digit runs by value: skip leading zeros, then the longer run is larger.
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0'))
                ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // For "file007" against "file12", the runs after the zeros are "7" and "12"; the
            // shorter run is smaller, giving -1. "007" against "7" ties, and the scan goes on.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QString ca = QString(a[i]).toCaseFolded();
        const QString cb = QString(b[j]).toCaseFolded();
        if (ca != cb) {
            const int byLetter = QString::localeAwareCompare(ca, cb);
            // When the locale calls two different folded characters equal, their code values
            // decide, so distinct characters never compare as 0.
            return byLetter != 0 ? byLetter : (ca < cb ? -1 : 1);
        }
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
