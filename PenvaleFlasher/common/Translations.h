// The application's translations: chosen from the languages the system asks for, carried in the
// program itself (":/translations/penvale_LANG.qm"). English is the source and needs none.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace Translations {

// The system's languages in order of preference: LANGUAGE, then LC_ALL, LC_MESSAGES and LANG,
// as Qt reads them.
QStringList systemLanguages();

// The translation for the first of languages that is English or that the application carries;
// none when English comes first or none is carried.
std::unique_ptr<QTranslator> load(const QStringList& languages = systemLanguages());

// Installs into the running application the translation for languages, with Qt's own for the
// same language where the system has it (the standard buttons), in place of any installed
// earlier; English takes them away again.
void install(const QStringList& languages = systemLanguages());

// A text said before the application object exists (the entry's usage and refusals),
// translated for the system's languages; n, when given, is the count %n stands for. The source
// is marked with QT_TRANSLATE_NOOP.
QString early(const char* context, const char* source, int n = -1);

} // namespace Translations
