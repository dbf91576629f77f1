#pragma once

#include "Localization.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

// Qt's own texts (the key names of shortcuts in menus, the text fields' context menus, the file dialogs) in the
// interface language: Qt's catalog for the language, installed on the application in place of the one before.
class QtTexts {
public:
    // Catalogs come from Qt's translations folder unless another is given.
    explicit QtTexts(QString folder = {});
    ~QtTexts();
    QtTexts(const QtTexts &) = delete;
    QtTexts &operator=(const QtTexts &) = delete;

    // English, and a language whose catalog is not installed, leave Qt's built-in English texts.
    void setLanguage(Lang lang);

    // The catalogs that serve a language, best first; the first one present is loaded.
    static QStringList catalogs(Lang lang);

private:
    QString m_folder;
    std::unique_ptr<QTranslator> m_translator;
};
