/*
 * Tests for NotAnsweringAlert. The first test checks that settingsLanguage reads a language code
 * from a JSON settings file. It falls back to English when the file is missing, damaged, holds no
 * code, holds an unknown code or holds a code of another type, and it never rewrites the file's
 * bytes. The test then checks that every language has its own sentence and hint. The second test
 * checks that open() returns a message box with those texts and a single button. The box finishes
 * and goes away whether closed by a click, Return or Escape.
 */
#include "Views/Window/NotAnsweringAlert.h"

#include "RealInput.h"
#include "TestSupport.h"
#include "Views/Kit/ShellTexts.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace NotAnsweringAlertTesting {

// The alert speaks the language the user chose in the running copy, read from its settings file without changing it.
TEST(NotAnsweringAlert, SpeaksTheLanguageTheSettingsHold)
{
    const struct {
        const char *file;
        QByteArray text; // none: no file
        Lang lang;
    } cases[] = {
        {"a choice", R"({"showMenuBar": true, "lang": "de"})", Lang::de},
        {"another choice", R"({"lang": "ja"})", Lang::ja},
        {"no choice", R"({"showMenuBar": true})", Lang::en},
        {"a code no language has", R"({"lang": "xx"})", Lang::en},
        {"a code of another type", R"({"lang": 7})", Lang::en},
        {"a damaged file", R"({"lang": "de")", Lang::en},
        {"no file", QByteArray(), Lang::en},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh temporary folder for each case keeps one case's file from being read by a later
        // case; the "no file" case depends on this.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        if (!c.text.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        EXPECT_EQ(NotAnsweringAlert::settingsLanguage(path), c.lang);
        // Reading the bytes back checks that settingsLanguage only reads, even for the damaged
        // file it cannot parse.
        if (!c.text.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.text);
        }
    }

    // Every language says it in its own words.
    QSet<QString> sentences, hints;
    for (const Lang lang : Langs::allCases()) {
        sentences.insert(ShellTexts::notAnswering(lang));
        hints.insert(ShellTexts::notAnsweringHint(lang));
    }
    // If two languages shared a text, the set would hold fewer than 10 entries; adding a language
    // means raising both counts.
    EXPECT_EQ(sentences.size(), 10);
    EXPECT_EQ(hints.size(), 10);
}

// The alert tells what happened in the user's language, under its accessible name, and goes by its button, by the
// keyboard or by Escape.
TEST(NotAnsweringAlert, ShowsTheSentenceAndClosesByMouseOrKeyboard)
{
    const struct {
        const char *how;
        std::function<void(QMessageBox *)> close;
    } cases[] = {
        {"a click on OK", [](QMessageBox *box) { RealInput::click(box->buttons().constFirst()); }},
        {"Return", [](QMessageBox *) { RealInput::press(Qt::Key_Return); }},
        {"Escape", [](QMessageBox *) { RealInput::press(Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The QPointer turns null once the box is deleted, which is how the last check sees the
        // alert removed itself.
        QPointer<QMessageBox> box = NotAnsweringAlert::open(Lang::fr);
        ASSERT_TRUE(box);
        // The box must be the active window so the key presses sent by RealInput reach it.
        ASSERT_TRUE(RealInput::activate(box));
        EXPECT_EQ(box->text(), ShellTexts::notAnswering(Lang::fr));
        EXPECT_EQ(box->informativeText(), ShellTexts::notAnsweringHint(Lang::fr));
        EXPECT_EQ(box->accessibleName(), ShellTexts::notAnswering(Lang::fr));
        ASSERT_EQ(box->buttons().size(), 1);
        // The spy is attached before closing so the single finished emission is counted.
        QSignalSpy finished(box.data(), &QMessageBox::finished);
        c.close(box);
        EXPECT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_TRUE(waitFor([&] { return box.isNull(); })) << "the alert stays after it was closed";
    }
}

} // namespace NotAnsweringAlertTesting
