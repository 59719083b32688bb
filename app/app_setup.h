// app/app_setup.h: what the whole Qilvo program needs before its window
// opens: Chinese for Qt's own texts, and fonts that show both of the
// window's languages well.
#ifndef QILVO_APP_APP_SETUP_H_
#define QILVO_APP_APP_SETUP_H_

#include <QFont>

class QApplication;

namespace qilvo::app {

// Installs Qt's own Chinese translations (the edit boxes' right-click menus,
// the file dialogs, the message boxes' buttons), whatever the desktop's
// language: the window is Chinese. Maps 宋体 and Arial onto installed faces
// where the system lacks them, and gives the program's font a Chinese face
// to fall back on. Call once, after the QApplication is made and before the
// window. Returns false if Qt's Chinese translations are not installed; the
// window then works with English menus.
bool SetUpApplication(QApplication& app);

// 编辑框1's font: 宋体 at 14 pixels, normal weight. Where 宋体 is missing
// its name maps onto a Latin serif face for letters and digits and a
// Chinese serif face for the rest (see SetUpApplication).
QFont SummaryFont();

// 标签4's font: Arial at 12 pixels, normal weight (or its stand-in).
QFont ContactFont();

// The font of the article and headline boxes: the desktop's own face for
// letters and digits, a simplified-Chinese face for the rest.
QFont BoxFont();

}  // namespace qilvo::app

#endif  // QILVO_APP_APP_SETUP_H_
