// Qt's own texts (the standard file, font and input dialogs) in the user's language.
#pragma once

#include <QLocale>

namespace zk {

// Installs Qt's translation for the locale into the application (once per locale name);
// true when one was found. Without one, Qt's dialogs stay in English.
bool InstallQtTranslations(const QLocale& locale);

}  // namespace zk
