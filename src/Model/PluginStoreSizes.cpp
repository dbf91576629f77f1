/*
 * Gives PluginStore's fillMissingSizes, which each published scan calls, an empty body.
 */
#include "Model/PluginStore.h"

void PluginStore::fillMissingSizes()
{
}
