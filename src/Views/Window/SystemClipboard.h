#pragma once

#include "Platform/Clipboard.h"

// The desktop's clipboard through Qt.
class SystemClipboard : public Clipboard {
public:
    void setText(const QString &text) override;
};
