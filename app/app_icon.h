// app/app_icon.h: the window's 32 x 32 icon, drawn in code.
#ifndef QILVO_APP_APP_ICON_H_
#define QILVO_APP_APP_ICON_H_

#include <QIcon>

namespace qilvo::app {

// A page of grey text lines with the picked sentences in the summary's dark
// red. Needs a QGuiApplication.
QIcon AppIcon();

}  // namespace qilvo::app

#endif  // QILVO_APP_APP_ICON_H_
