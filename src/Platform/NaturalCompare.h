#pragma once

#include <QString>

// The Finder's ordering of names: case-insensitive, with runs of digits compared by their numeric value, so
// "Waveform 13" follows "Waveform 12" and "Studio One 10" follows "Studio One 6". Returns <0, 0 or >0.
// Done here rather than with QCollator, whose numeric mode depends on how Qt was built and on the locale.
int naturalCompare(const QString &a, const QString &b);
