#pragma once

#include <QString>
#include <QVariantMap>

// Plug-in vendors: the raw vendor text of a bundle's Info.plist.
namespace Vendor {

QString raw(const QVariantMap &infoPlist);

} // namespace Vendor
