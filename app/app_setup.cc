// app/app_setup.cc: translations and fonts for the whole program.
#include "app/app_setup.h"

#include <QApplication>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace qilvo::app {
namespace {

// Faces for the parts of a text that a Latin face lacks, simplified-Chinese
// forms first (a Japanese face would draw some characters in other shapes).
// The Noto CJK faces also hold rare characters such as 𠮷.
const QStringList kChineseSerif = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                   QStringLiteral("AR PL UMing CN")};
const QStringList kChineseSans = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                  QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")};
// Latin faces for letters and digits. The Chinese faces' own Latin letters
// are poor at small sizes (AR PL UMing's "l" looks like "1"), so letters and
// digits come from a face made for them.
const QStringList kLatinSerif = {QStringLiteral("Noto Serif"), QStringLiteral("Liberation Serif"),
                                 QStringLiteral("DejaVu Serif")};
const QStringList kArialLike = {QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                                QStringLiteral("DejaVu Sans")};

// Where 宋体 or Arial is not installed, Qt tries these in order, character
// by character: a Latin face first, then a Chinese one for what it lacks.
void InstallSubstitutions() {
  static const bool installed = [] {
    const QStringList song = kLatinSerif + kChineseSerif;
    for (const QString& name : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
      QFont::insertSubstitutions(name, song);
    QFont::insertSubstitutions(QStringLiteral("Arial"), kArialLike + kChineseSans);
    return true;
  }();
  (void)installed;
}

}  // namespace

bool SetUpApplication(QApplication& app) {
  InstallSubstitutions();
  // Menus, dialogs and message boxes are top-level widgets: they take the
  // program's font, not the window's.
  QApplication::setFont(BoxFont());

  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(&app);
  const bool loaded = translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) QCoreApplication::installTranslator(translator);
  return loaded;
}

QFont SummaryFont() {
  InstallSubstitutions();
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  return font;
}

QFont ContactFont() {
  InstallSubstitutions();
  QFont font;
  font.setFamilies({QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

QFont BoxFont() {
  QFont font = QApplication::font();
  // The desktop's font may be named by a generic alias ("Sans Serif"), which
  // is no face of its own: ask which face it is.
  const QString latin = QFontInfo(font).family();
  if (font.families().size() > 1 && font.families().constFirst() == latin) return font;  // set up already
  font.setFamilies(QStringList{latin} + kChineseSans);
  return font;
}

}  // namespace qilvo::app
