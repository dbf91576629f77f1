#pragma once

#include <QString>

#include <optional>

class QWidget;

// The open panels. The program asks through this interface so that tests answer without a window.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // One existing file matching the filter ("JSON (*.json)"), or none when cancelled; `prompt` is the accept
    // button's text (empty: the dialog's own).
    virtual std::optional<QString> openFile(QWidget *parent, const QString &filter, const QString &prompt) = 0;
};

// QFileDialog, run modally over the parent's window.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> openFile(QWidget *parent, const QString &filter, const QString &prompt) override;
};
