// app/app_icon.h: Qilvo's icon, drawn in code: the window's, and the files
// that the desktop's menu shows (written at build time by qilvo_icons).
#ifndef QILVO_APP_APP_ICON_H_
#define QILVO_APP_APP_ICON_H_

#include <QIcon>
#include <QImage>

namespace qilvo::app {

// The sizes, in pixels, at which the icon is drawn and installed.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A page of grey text lines with the picked sentences in the summary's dark
// red, `size` x `size` pixels. Needs no application object.
QImage DrawAppIcon(int size);

// The icon at every size of kIconSizes. Needs a QGuiApplication.
QIcon AppIcon();

}  // namespace qilvo::app

#endif  // QILVO_APP_APP_ICON_H_
