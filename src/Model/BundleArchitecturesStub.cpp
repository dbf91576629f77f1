// Temporary: stands in for the Mach-O reader until it is merged. Drop this file then.
#include "Model/BundleArchitectures.h"

std::optional<Architectures> bundleArchitectures(const QString &)
{
    return std::nullopt;
}
