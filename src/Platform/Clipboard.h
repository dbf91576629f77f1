#pragma once

#include <QString>

// The desktop's clipboard. The application implements it with the windowing toolkit; the engine only hands over
// text, so it stays free of the GUI libraries.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces everything on the clipboard with the text, as plain text.
    virtual void setText(const QString &text) = 0;
};
