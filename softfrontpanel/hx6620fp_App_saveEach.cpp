// "Save each record": every record of a repeated run written to a folder while the run goes on.
#include "hx6620fp_App.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "hx6500fp_messages.h"
#include "hx6620fp_hdf5RunWriter.h"
#include "hx6620fp_recordWriter.h"

namespace {

// Run numbers of the run file writer, apart from the series of the file-per-record writer.
const int kRunFileSeries = 1 << 20;

} // namespace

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
           "ends the run and unchecks it; the files before it are complete.\nChecking it asks for the folder.\nAvailable with "
           "\"Repeat\" checked, while no acquisition runs."));
    grid->addWidget(saveEachBox, 2, 0, 1, 2);
    oneFileBox = new QCheckBox(tr("One HDF5 file"));
    oneFileBox->setToolTip(tr("Saves the whole run into one HDF5 file instead of a file per record"));
    oneFileBox->setWhatsThis(
        tr("With \"Save each record\" checked, the records of the run go into one HDF5 file in the chosen folder "
           "(6620_20261218-143005_run.h5) instead of a CSV file each: the data set /records holds record after "
           "record, /record_time when each started. Every record is on the disk before the next one comes, so "
           "that a crash keeps the records before it, and Python, MATLAB or h5dump can read the file while the "
           "run goes on.\nAvailable with \"Repeat\" checked, while no acquisition runs."));
    grid->addWidget(oneFileBox, 3, 0, 1, 2);
    runFileWriter = new hx6620fp_hdf5RunWriter(this);
    connect(runFileWriter, &hx6620fp_hdf5RunWriter::failed, this,
            [this](int run, const QString &path, const QString &error) { writeFailed(kRunFileSeries + run, path, error); });

    recordWriter = new hx6620fp_recordWriter(this);
    connect(recordWriter, &hx6620fp_recordWriter::failed, this, &hx6620fp_App::writeFailed);
    // Ending the program from an error box first writes what is queued, for a bounded time.
    hx6500fp_setBeforeExit([writer = recordWriter] {
        const QStringList lost = writer->finish(writer->boundMs);
        if (!lost.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(hx6620fp_recordWriter::notWrittenText(lost)));
    });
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
    if (oneFileBox)
        oneFileBox->setEnabled(idle && repeatBox->isChecked());
    saveEachBox->setToolTip(saveFolder.isEmpty()
                                ? tr("Writes every record of a repeated run to a file of its own")
                                : tr("Writes every record of a repeated run to a file of its own in %1")
                                      .arg(QDir::toNativeSeparators(saveFolder)));
}

// Queues the record just shown; the GUI thread only copies it. A full queue ends the run: the
// disk is slower than the records, and waiting for it would freeze the panel.
void hx6620fp_App::saveRunRecord()
{
    if (!runSaves || !recordWriter || !runFileWriter)
        return;
    hx6620fp_recordFile::Record record;
    if (!currentRecord(record))
        return;
    if (runIntoFile) {
        if (runFileWriter->append(std::move(record), recordStartSeconds))
            return;
    } else {
        const QString path =
            recordWriter->nextPath(saveFolder, hx6500fp_modelText().trimmed(), recordTime, recordCount);
        if (recordWriter->write(path, std::move(record)))
            return;
    }
    endRun(false);
    writeReports << WriteReport{
        -1, tr("Records are taken faster than they can be written to %1; the run was stopped.\nThe record shown "
               "was not saved; the records before it are still being written.")
                .arg(QDir::toNativeSeparators(saveFolder))};
    reportWriteFailure();
}

void hx6620fp_App::writeFailed(int series, const QString &path, const QString &error)
{
    // The chosen folder failed: the next run asks for one again.
    if (saveEachBox && !saveFolder.isEmpty() &&
        QFileInfo(path).absolutePath() == QFileInfo(saveFolder).absoluteFilePath())
        saveEachBox->setChecked(false);
    writeReports << WriteReport{series, error};
    reportWriteFailure();
}

// Shows the writer's messages one after another. A failed file of the run in progress ends it;
// one of an earlier run only says so. Not from within a poll (a box it shows may be open):
// then a little later.
void hx6620fp_App::reportWriteFailure()
{
    if (writeReports.isEmpty() || reportingWrite)
        return;
    if (polling) {
        QTimer::singleShot(50, this, &hx6620fp_App::reportWriteFailure);
        return;
    }
    reportingWrite = true;
    const QString caption = tr("Korvid %1 SFP Save each record").arg(hx6500fp_modelText().trimmed());
    while (!writeReports.isEmpty()) {
        const WriteReport report = writeReports.takeFirst();
        QString text = report.text;
        if (report.series >= 0) {
            const bool ended = running == 1 && repeating && runSaves && report.series == runSeries;
            if (ended)
                endRun(true);
            text = ended ? tr("%1\nThe run was ended; the files written before are complete.").arg(report.text)
                         : tr("%1\nThe files written before are complete.").arg(report.text);
        }
        QMessageBox::warning(this, caption, text);
    }
    reportingWrite = false;
}

// Decides at a run's start where its records go, and starts the run's clock.
void hx6620fp_App::beginRunSaves()
{
    runSaves = saveEachBox && saveEachBox->isChecked() && !saveFolder.isEmpty();
    runIntoFile = runSaves && oneFileBox && oneFileBox->isChecked() && runFileWriter;
    const QDateTime now = QDateTime::currentDateTime();
    if (runIntoFile)
        runSeries = kRunFileSeries +
                    runFileWriter->begin(hx6620fp_hdf5RunWriter::runPath(saveFolder, hx6500fp_modelText().trimmed(), now), now);
    else if (runSaves && recordWriter)
        runSeries = recordWriter->begin();
    runClock.start();
    recordStartSeconds = 0.0;
}

// The run's file is closed once its records are written.
void hx6620fp_App::endRunSaves()
{
    if (runIntoFile && runFileWriter)
        runFileWriter->end();
    runIntoFile = false;
}
