#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

// The desktop's file manager, asked to show files selected in their folders. The paths go to it as data (file
// URLs in one call), never through a shell or a script text. Tests replace it with a fake.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Brings the file manager to the front with these files selected; an empty list is passed on as it is.
    virtual void showItems(const QStringList &paths) = 0;
    // The same for paths given as their bytes, which need not be UTF-8: a file whose name is not has no text that
    // names it. A file manager that only takes texts is handed each path's text, exact wherever names are UTF-8.
    virtual void showEntries(const QList<QByteArray> &paths)
    {
        QStringList texts;
        texts.reserve(paths.size());
        for (const QByteArray &path : paths)
            texts.append(QFile::decodeName(path));
        showItems(texts);
    }
};
