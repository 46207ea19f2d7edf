/*
 * Loads Qt's Russian qtbase catalogue from Qt's translations folder and installs it. If loading
 * fails, the translator is deleted and Qt's texts stay as they are.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace mv {

void InstallQtTranslations(QCoreApplication& app) {
  auto* qt = new QTranslator(&app);
  if (qt->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
}

}  // namespace mv
