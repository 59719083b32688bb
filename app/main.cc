// app/main.cc: the Qilvo window program.
#include <QApplication>

#include "app/app_setup.h"
#include "app/start_up.h"

int main(int argc, char* argv[]) {
  if (qilvo::app::AsksOnlyForText(argc, argv)) {
    const QCoreApplication app(argc, argv);
    return qilvo::app::OpenWindow(QCoreApplication::arguments()).exitCode;
  }
  QApplication app(argc, argv);
  qilvo::app::SetUpApplication(app);
  const qilvo::app::StartUp started = qilvo::app::OpenWindow(QApplication::arguments());
  if (!started.window) return started.exitCode;
  // Closing the window ends the process from inside closeEvent, so exec()
  // only returns if Qt quits for some other reason.
  return app.exec();
}
