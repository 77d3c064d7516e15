/*
 * Loads Qt's qtbase translation for a locale from Qt's translations folder and installs it into
 * the application. Installed locale names are remembered; a failed load is not, so a later call
 * tries again.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSet>
#include <QTranslator>

namespace zk {

bool InstallQtTranslations(const QLocale& locale) {
  static QSet<QString> installed;
  if (installed.contains(locale.name())) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed.insert(locale.name());
  return true;
}

}  // namespace zk
