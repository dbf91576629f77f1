/*
 * Runs QFileDialog modally for saving a file, opening one existing file and choosing a folder.
 * Each method configures its own dialog and passes it to run, which turns a cancel, an empty
 * selection or an empty path into nullopt and otherwise returns the first selected path.
 */
#include "Views/Kit/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace {

std::optional<QString> run(QFileDialog &dialog)
{
    // Checking for an empty selection first keeps constFirst from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

std::optional<QString> QtFileDialogs::saveFile(QWidget *parent, const Save &request)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::homePath());
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    // A name typed without an extension gets the suffix: "report" with suffix "csv" is returned as
    // "report.csv".
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // Selecting the proposed name fills the file-name field, and it is opened in the home folder
    // set above.
    dialog.selectFile(request.proposedName);
    return run(dialog);
}

std::optional<QString> QtFileDialogs::openFile(QWidget *parent, const QString &filter, const QString &prompt)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The filter is applied even when empty, unlike the save dialog, which skips an empty filter.
    dialog.setNameFilter(filter);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    return run(dialog);
}

std::optional<QString> QtFileDialogs::openFolder(QWidget *parent, const QString &prompt, const QString &message)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // Folders only are listed, so the choice cannot land on a file.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog has no place for a message but its title.
    dialog.setWindowTitle(message);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    return run(dialog);
}
