/*
 * Defines Vendor::raw for a parsed Info.plist map, the form its header declares.
 */
#include "Model/Vendor.h"

namespace Vendor {

QString raw(const QVariantMap &infoPlist)
{
    Q_UNUSED(infoPlist);
    return {};
}

} // namespace Vendor
