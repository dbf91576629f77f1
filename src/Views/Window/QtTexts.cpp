#include "Views/Window/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtTexts::QtTexts(QString folder)
    : m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder))
{
}

QtTexts::~QtTexts()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QStringList QtTexts::catalogs(Lang lang)
{
    if (lang == Lang::en)
        return {};
    const QString code = Langs::code(lang);
    // The interface's Portuguese is Portugal's, but Qt ships its texts in Brazilian Portuguese only (its older
    // Portugal catalog lacks the file dialogs); that reads better than English.
    if (lang == Lang::pt)
        return {QStringLiteral("qtbase_pt_PT"), QStringLiteral("qtbase_pt_BR")};
    return {QStringLiteral("qtbase_") + code};
}

void QtTexts::setLanguage(Lang lang)
{
    std::unique_ptr<QTranslator> next;
    for (const QString &name : catalogs(lang)) {
        auto candidate = std::make_unique<QTranslator>();
        if (candidate->load(name, m_folder)) {
            next = std::move(candidate);
            break;
        }
    }
    if (next)
        QCoreApplication::installTranslator(next.get());
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(next);
}
