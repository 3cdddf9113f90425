/*
 * Picks one translation from an ordered list of languages and installs it in the running
 * application, or uses it directly for texts needed before that object exists. load() makes the
 * choice for both paths. install() first takes out what an earlier call put in, found by object
 * name among the application's children, so it can be called again to change language.
 */
#include "common/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace Translations {

namespace {

// The object name that marks the translators install() put in, so the next call finds them.
const char* const installedName = "penvale-translation";

bool english(const QString& language) {
    // en_XA, the pseudo-locale of the tests, is carried like any translation.
    return language.startsWith(u"en"_s) && !language.startsWith(u"en_XA"_s) &&
           !language.startsWith(u"en-XA"_s);
}

std::unique_ptr<QTranslator> loaded(const QString& prefix, const QString& language,
                                    const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // "de_DE" falls back to "de" inside load().
    if (!translator->load(prefix + QString(language).replace(u'-', u'_'), folder)) return nullptr;
    return translator;
}

} // namespace

QStringList systemLanguages() {
    return QLocale::system().uiLanguages();
}

std::unique_ptr<QTranslator> load(const QStringList& languages) {
    // The order decides: "en_US, de_DE" loads nothing, while "de_DE, en_US" loads German. A
    // language without a file is passed over.
    for (const QString& language : languages) {
        if (english(language)) return nullptr;
        if (auto translator = loaded(u"penvale_"_s, language, u":/translations"_s))
            return translator;
    }
    return nullptr;
}

void install(const QStringList& languages) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    for (QTranslator* old : app->findChildren<QTranslator*>(QString::fromLatin1(installedName),
                                                            Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    std::unique_ptr<QTranslator> own = load(languages);
    if (!own) return;
    // Read before own is moved from. Qt's texts then follow the translation actually found, not
    // the first language asked for.
    const QString language = own->language();
    const auto put = [app](std::unique_ptr<QTranslator> translator) {
        translator->setObjectName(QString::fromLatin1(installedName));
        translator->setParent(app);
        QCoreApplication::installTranslator(translator.release());
    };
    put(std::move(own));
    if (auto qt =
            loaded(u"qtbase_"_s, language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        put(std::move(qt));
}

QString early(const char* context, const char* source, int n) {
    // Loaded once: a refusal says several texts.
    static const std::unique_ptr<QTranslator> translator = load();
    QString text = translator ? translator->translate(context, source, nullptr, n) : QString();
    if (text.isEmpty()) text = QString::fromUtf8(source);
    // QTranslator picks the plural form by n but leaves %n in the text, so the number goes in
    // here, for the untranslated source too.
    return n < 0 ? text : text.replace(u"%n"_s, QString::number(n));
}

} // namespace Translations
