// app/start_up.cc
#include "app/start_up.h"

#include <QCommandLineParser>
#include <cstring>

#include "qilvo/qilvo.h"

namespace qilvo::app {

StartUp OpenWindow(const QStringList& arguments, std::FILE* out, std::FILE* err) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Qilvo writes an extractive summary of a Chinese or English news article.\n"
      "Opens the Qilvo window, with the article in FILE loaded if one is given\n"
      "(UTF-8, UTF-16 with a byte-order mark, or GBK/GB18030, told apart by itself;\n"
      "a saved web page gives its headline and the article on it)."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("An article or a saved web page to load."), QStringLiteral("[FILE]"));

  // Every usage error goes through here: the message and a pointer to --help go to `err`, and the
  // caller gets no window and exit code 2.
  const auto fail = [&err](const QString& message) {
    std::fprintf(err, "qilvo: %s (try qilvo --help)\n", qPrintable(message));
    return StartUp{nullptr, 2};
  };
  if (!parser.parse(arguments)) return fail(parser.errorText());
  // Help is checked before version, so with both set only the help text is printed.
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), out);
    return StartUp{nullptr, 0};
  }
  if (parser.isSet(version)) {
    std::fprintf(out, "qilvo %s\n", qilvo::Version());
    return StartUp{nullptr, 0};
  }
  const QStringList files = parser.positionalArguments();
  // Two or more files are a usage error; zero means the window keeps its opening article.
  if (files.size() > 1) return fail(QStringLiteral("one file at a time"));

  StartUp started{std::make_unique<MainWindow>(), 0};
  started.window->show();
  // The window is shown before the file is read; openFile's result is ignored, since a failed read
  // shows its own message box and the window still opens.
  if (!files.isEmpty()) started.window->openFile(files.constFirst());
  return started;
}

bool AsksOnlyForText(int argc, const char* const* argv) {
  // argv[0] is the program and is skipped; only an argument exactly equal to one of the three
  // options counts, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"-h", "--help", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

}  // namespace qilvo::app
