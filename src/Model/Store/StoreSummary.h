#pragma once

#include <QString>

#include <optional>

class PluginStore;

// Texts that sum up the store's state for the window and the menus, in the store's language.

// The window's subtitle: the number of staged changes while there are any; else a screen's own line, unless the
// last operation failed; else the last message.
QString statusLine(const PluginStore &store, const std::optional<QString> &info = std::nullopt);

// The name of the current setup: all plug-ins on, Sibelius mode, the first active mode, or a custom setup.
QString stateTitle(const PluginStore &store);
