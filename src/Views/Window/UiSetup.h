#pragma once

class QApplication;

namespace UiSetup {

// Once, right after the application object exists: the Fusion style (AppStyle; so light and dark palettes apply the same on
// every desktop), the body font at 13 px, the icon themes, and the program's icon.
void prepare(QApplication &app);

} // namespace UiSetup
