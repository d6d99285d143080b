// "Save each record": every record of a repeated run written to a folder while the run goes on.
#include "hx6620fp_App.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "hx6500fp_messages.h"
#include "hx6620fp_recordWriter.h"

void hx6620fp_App::buildSaveEach()
{
    auto *grid = qobject_cast<QGridLayout *>(ctrlGroup->layout());
    if (!grid)
        return;
    saveEachBox = new QCheckBox(tr("Save each record"));
    saveEachBox->setToolTip(tr("Writes every record of a repeated run to a file of its own"));
    saveEachBox->setWhatsThis(
        tr("With \"Repeat\" checked, every record of the run is written, as it is shown, to a file of its own in "
           "the chosen folder, in the format of \"Save Record…\". The files are named after the model, the time "
           "and the record's number in the run (6620_20261218-143005_000042.csv). A file that cannot be written "
           "ends the run; the files before it are complete.\nChecking it asks for the folder.\nAvailable with "
           "\"Repeat\" checked, while no acquisition runs."));
    grid->addWidget(saveEachBox, 2, 0, 1, 2);

    recordWriter = new hx6620fp_recordWriter(this);
    connect(recordWriter, &hx6620fp_recordWriter::failed, this, &hx6620fp_App::writeFailed);
    // Checking it asks for the folder (the last one proposed); cancelling leaves it unchecked.
    connect(saveEachBox, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !chooseSaveFolder())
            saveEachBox->setChecked(false);
    });
    connect(repeatBox, &QCheckBox::toggled, this, &hx6620fp_App::updateSaveEachControls);
    updateSaveEachControls();
}

bool hx6620fp_App::chooseSaveFolder()
{
    const QString caption = tr("Korvid %1 SFP Save each record").arg(hx6500fp_modelText().trimmed());
    QString start = saveFolder;
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = chooseFolder ? chooseFolder(caption, start)
                                        : QFileDialog::getExistingDirectory(this, caption, start);
    if (folder.isEmpty())
        return false;
    saveFolder = folder;
    updateSaveEachControls();
    return true;
}

void hx6620fp_App::updateSaveEachControls()
{
    if (!saveEachBox)
        return;
    // Only a repeated run writes; nothing changes while one runs.
    const bool idle = running == 0;
    saveEachBox->setEnabled(idle && repeatBox->isChecked());
    saveEachBox->setToolTip(saveFolder.isEmpty()
                                ? tr("Writes every record of a repeated run to a file of its own")
                                : tr("Writes every record of a repeated run to a file of its own in %1")
                                      .arg(QDir::toNativeSeparators(saveFolder)));
}

// Queues the record just shown; the GUI thread only copies it.
void hx6620fp_App::saveRunRecord()
{
    if (!runSaves || !recordWriter)
        return;
    hx6620fp_recordFile::Record record;
    if (!currentRecord(record))
        return;
    const QString path =
        recordWriter->nextPath(saveFolder, hx6500fp_modelText().trimmed(), recordTime, recordCount);
    recordWriter->write(path, std::move(record));
}

void hx6620fp_App::writeFailed(const QString &path, const QString &error)
{
    (void)path;
    writeErrors << error;
    reportWriteFailure();
}

// Ends the run and says which file failed. Not from within a poll (a box it shows may be open):
// then a little later.
void hx6620fp_App::reportWriteFailure()
{
    if (writeErrors.isEmpty())
        return;
    if (polling) {
        QTimer::singleShot(50, this, &hx6620fp_App::reportWriteFailure);
        return;
    }
    const QString error = writeErrors.takeFirst();
    writeErrors.clear();
    const bool ended = running == 1 && repeating && runSaves;
    if (ended)
        endRun(true);
    const QString caption = tr("Korvid %1 SFP Save each record").arg(hx6500fp_modelText().trimmed());
    QMessageBox::warning(this, caption,
                         ended ? tr("%1\nThe run was ended; the files written before are complete.").arg(error)
                               : tr("%1\nThe files written before are complete.").arg(error));
}
