/*
 * Runs a modal QFileDialog that starts in the home folder and accepts exactly one existing file
 * matching the filter.
 */
#include "Views/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> QtFileDialogs::openFile(QWidget *parent, const QString &filter, const QString &prompt)
{
    QFileDialog dialog(parent, QString(), QDir::homePath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    // Cancelling and an empty selection both give no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
