// app/samples.cc: reads the built-in texts from the compiled-in resources.
#include "app/samples.h"

#include <QFile>

// The resources live in this static library; nothing would pull their
// initialiser into the program unless something refers to it. Q_INIT_RESOURCE
// must be used outside any namespace.
static void InitSampleResources() { Q_INIT_RESOURCE(samples); }

namespace qilvo::app {
namespace {

QString ReadResource(const QString& path) {
  QFile file(path);
  // A resource compiled into the program cannot fail to open; an empty box
  // would show the mistake at once.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

SampleText LoadSampleText(Sample which) {
  static const bool initialised = (InitSampleResources(), true);
  (void)initialised;

  QString stem;
  switch (which) {
    case Sample::kOpening: stem = QStringLiteral(":/samples/default_"); break;
    case Sample::kTwo: stem = QStringLiteral(":/samples/sample2_"); break;
    case Sample::kThree: stem = QStringLiteral(":/samples/sample3_"); break;
  }
  return {ReadResource(stem + QStringLiteral("title.txt")),
          ReadResource(stem + QStringLiteral("article.txt"))};
}

}  // namespace qilvo::app
