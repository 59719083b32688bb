// app/icons_main.cc: writes Qilvo's icon into a hicolor icon theme folder,
// at build time, for the desktop's menu:
//   qilvo_icons FOLDER   ->   FOLDER/hicolor/NxN/apps/qilvo.png
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qilvo_icons FOLDER\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (const int size : qilvo::app::kIconSizes) {
    const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
    const QString file = root.filePath(folder + QStringLiteral("/qilvo.png"));
    if (!root.mkpath(folder) || !qilvo::app::DrawAppIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "qilvo_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
