// app/start_up.h: the window program's command line.
//
//   qilvo [FILE]      opens the window, with the article in FILE loaded
//   qilvo --help | --version
#ifndef QILVO_APP_START_UP_H_
#define QILVO_APP_START_UP_H_

#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/main_window.h"

namespace qilvo::app {

struct StartUp {
  std::unique_ptr<MainWindow> window;  // shown; none when the program is to end at once
  int exitCode = 0;                    // for that case: 0 after --help or --version, 2 for a usage error
};

// Reads the arguments that QApplication left (arguments[0] is the program),
// then opens and shows the window and loads FILE if one is given; a FILE
// that cannot be read leaves the opening article and says why in a message
// box. Help and version go to `out`, usage errors to `err`.
StartUp OpenWindow(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

// True when the arguments ask for the help or the version, which need no
// display: main() then answers them without starting the window's toolkit.
bool AsksOnlyForText(int argc, const char* const* argv);

}  // namespace qilvo::app

#endif  // QILVO_APP_START_UP_H_
