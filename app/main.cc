// app/main.cc: the Qilvo window program.
#include <QApplication>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  qilvo::app::MainWindow window;
  window.show();
  // Closing the window ends the process from inside closeEvent, so exec()
  // only returns if Qt quits for some other reason.
  return app.exec();
}
