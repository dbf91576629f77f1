#pragma once

#include <QString>

#include <optional>

class QWidget;

// The open and save panels. The program asks through this interface so that tests answer without a window.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    struct Save {
        QString proposedName;
        QString filter;        // "CSV (*.csv)"; empty: any file
        QString prompt;        // the accept button's text; empty: the dialog's own
        QString defaultSuffix; // added when the user typed a name without one
    };
    // The chosen file, or none when cancelled.
    virtual std::optional<QString> saveFile(QWidget *parent, const Save &request) = 0;
    // One existing file matching the filter.
    virtual std::optional<QString> openFile(QWidget *parent, const QString &filter, const QString &prompt) = 0;
    // One folder.
    virtual std::optional<QString> openFolder(QWidget *parent, const QString &prompt, const QString &message) = 0;
};

// QFileDialog, run modally.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget *parent, const Save &request) override;
    std::optional<QString> openFile(QWidget *parent, const QString &filter, const QString &prompt) override;
    std::optional<QString> openFolder(QWidget *parent, const QString &prompt, const QString &message) override;
};
