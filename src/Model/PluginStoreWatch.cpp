#include "Model/PluginStore.h"

void PluginStore::startWatching()
{
}

void PluginStore::diskChanged()
{
}
