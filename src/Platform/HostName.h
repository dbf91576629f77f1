#pragma once

#include <QString>

// The computer's name as the user knows it, for the proposed names of exported files.
namespace HostName {

// The machine's host name; empty when the system gives none.
QString localized();
// The name as a piece of a file name: "/" and ":" removed (one would make a folder, the other is the separator
// of macOS file dialogs); "Mac" when nothing is left.
QString forFileName(const QString &name);

} // namespace HostName
