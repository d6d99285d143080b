/*
 * Saves a record for remote control, refusing an unusable target folder before any write starts.
 */
#include "remoteBackend.h"

#include <QFileInfo>

bool remoteBackend::saveRecord(const QString &path, const hx6620fp_recordFile::Record &record, QString *error)
{
    // A bare name such as "a.csv" resolves to the current directory.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        *error = QStringLiteral("Folder not writable: %1").arg(folder.filePath());
        return false;
    }
    return hx6620fp_recordFile::write(path, record, error);
}
