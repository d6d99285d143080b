// The panel's record commands: save the shown record, open a saved one, save the plot as a picture.
#include "hx6620fp_App.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include "axisConfig.h"
#include "elidedLabel.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_genFC.h"
#include "hx6500fp_messages.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_fastCurve.h"
#include "hx6620fp_hdf5File.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_tables.h"
#include "myQwtPlotPicker.h"

namespace {

// recordComplete stores the time under this key, and showRecord reads the same key back from a
// file's metadata, so both directions depend on one spelling.
const char *const kDateKey = "date";
const char *const kRateKey = "sampling_rate_Hz";
// Peak input range at gain 1, volts.
const double kInputRange = hx6620_cardFacts::fullScale;
// What the value axis dialog can hold of a custom unit.
const double kMaxUnitOffset = hx6620_cardFacts::fullScale;
// showRecord refuses a record whose multiplier is larger in magnitude than this.
const double kMaxUnitMult = 1e12;

// Shortest round-trip text; plain decimals for the everyday range (1000000, not 1e+06).
QString numberText(double v)
{
    // Zero and magnitudes from 1e-4 up to 1e15 get plain decimals, so the text stays far shorter
    // than the 64 characters reserved. NaN fails both comparisons and goes to formatNumber
    // together with the very large and very small values.
    const double a = std::fabs(v);
    if (a == 0.0 || (a >= 1e-4 && a < 1e15)) {
        char tmp[64];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed);
        return QString::fromLatin1(tmp, static_cast<int>(res.ptr - tmp));
    }
    return QString::fromLatin1(hx6620fp_recordFile::formatNumber(v));
}

// Replaces the value of the first entry with this key and keeps its place in the list; a key not
// found is appended at the end. Setting the date twice therefore leaves one entry.
void setMeta(QVector<QPair<QString, QString>> &meta, const QString &key, const QString &value)
{
    for (auto &kv : meta)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    meta.append({key, value});
}

QwtText axisTitle(const QString &text)
{
    QwtText title(text);
    title.setFont(QFont("arial", 10, 75));
    return title;
}

// A local QDateTime prints in ISO form without its zone. Converting it to a fixed offset first
// makes the offset part of the text: a time two hours ahead of UTC ends in +02:00 and still names
// the same instant when it is read elsewhere.
QString isoDateTime(const QDateTime &t)
{
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// A small spectrum: a peak over a noise floor, in the plot's colours.
QIcon analysisIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(1, 1, 14, 14), QColor(Qt::darkBlue));
    p.setPen(QPen(QColor(Qt::cyan), 1));
    const QPoint line[] = {{2, 13}, {4, 12}, {5, 13}, {7, 3}, {9, 13}, {11, 10}, {12, 12}, {14, 13}};
    // The count must match the number of points in the array above.
    p.drawPolyline(line, 8);
    p.end();
    return QIcon(pixmap);
}

// The suffix a name filter such as "HDF5 record (*.h5)" stands for; fallback for a filter that
// names none or several.
QString filterSuffix(const QString &filter, const QString &fallback)
{
    // The match is anchored at the end and takes one suffix of letters and digits. "HDF5 record
    // (*.h5)" gives "h5", while "Records (*.csv *.txt)" and "All Files (*)" do not match and yield
    // the fallback.
    static const QRegularExpression one(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch m = one.match(filter);
    return m.hasMatch() ? m.captured(1) : fallback;
}

} // namespace

// Fills the record group with its four buttons, adds the file name label to the status group and
// wires both to the record signals. The group boxes must already have their layouts, and
// recordGroup's must be a grid, because the cast below is unchecked.
void hx6620fp_App::buildRecordGroup()
{
    // The bottom row has little room left at the window's 800 pixels: the commands are small
    // icon buttons, two by two, named by their tooltips.
    auto *grid = static_cast<QGridLayout *>(recordGroup->layout());
    grid->setSpacing(2);
    // Narrow group margins give the bottom row the room for one more group.
    for (QGroupBox *group : {configGroup, ctrlGroup, recordGroup, statusGroup})
        group->layout()->setContentsMargins(5, 2, 5, 2);
    // Narrows the side margins of the surrounding layout, keeping top and bottom, then looks for
    // the horizontal row that directly holds recordGroup and tightens its spacing.
    if (QLayout *content = recordGroup->parentWidget()->layout()) {
        int top, bottom, unused;
        content->getContentsMargins(&unused, &top, &unused, &bottom);
        content->setContentsMargins(4, top, 4, bottom);
        for (int i = 0; i < content->count(); ++i)
            if (auto *row = qobject_cast<QHBoxLayout *>(content->itemAt(i)->layout()))
                if (row->indexOf(recordGroup) >= 0)
                    row->setSpacing(3);
    }
    auto makeButton = [grid](const QIcon &icon, const QString &name, const QKeySequence &keys, const QString &tip,
                             const QString &help) {
        auto *b = new QPushButton(icon, QString());
        // The button has no text, so this name is what assistive tools can read out.
        b->setAccessibleName(name);
        // Without the style's minimum width of a text button.
        b->setStyleSheet(QStringLiteral("padding: 3px 4px;"));
        b->setShortcut(keys);
        b->setToolTip(tip);
        b->setWhatsThis(help);
        // The number of items already in the grid picks the next cell: 0 goes to row 0, column 0;
        // 1 to row 0, column 1; 2 to row 1, column 0. The order of the makeButton calls is thus
        // the order on screen.
        const int n = grid->count();
        grid->addWidget(b, n / 2, n % 2);
        return b;
    };
    saveButton = makeButton(
        style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Save Record…"), QKeySequence(Qt::CTRL + Qt::Key_S),
        tr("Save Record… (Ctrl+S): saves the whole record as a CSV file"),
        tr("Save Record… (Ctrl+S)\nSaves the whole record shown, not only the zoomed view, as comma-separated "
           "text: '#' lines describing the card, its settings and the value unit, a header row, then one row per "
           "scan with the time in seconds and the value of each enabled channel as the value axis shows it. "
           "A name ending in .h5 (or the HDF5 filter) saves it as an HDF5 file instead, for Python, MATLAB and "
           "HDF5 tools.\nAvailable while a complete record is shown."));
    openButton = makeButton(
        style()->standardIcon(QStyle::SP_DialogOpenButton), tr("Open Record…"), QKeySequence(Qt::CTRL + Qt::Key_O),
        tr("Open Record… (Ctrl+O): shows a saved record"),
        tr("Open Record… (Ctrl+O)\nReads a record saved by Save Record, or any CSV file whose first column is the "
           "time in seconds and whose other columns are the values of up to four channels, and shows it as after "
           "an acquisition. The card is not touched. An HDF5 record opens as well; of an HDF5 run file it asks which "
           "record to show.\nAvailable while no acquisition runs."));
    imageButton = makeButton(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), tr("Save Plot Image…"), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S),
        tr("Save Plot Image… (Ctrl+Shift+S): saves the plot as shown as a PNG, SVG or PDF picture"),
        tr("Save Plot Image… (Ctrl+Shift+S)\nSaves the plot as it is shown now, with its zoom, legend, titles and "
           "grid, at its size on the screen. The file name's suffix chooses the kind: .png a picture at the "
           "screen's resolution (a name ending in @2x.png, e.g. plot@2x.png, at twice the screen's size, for "
           "print), .svg or .pdf a drawing that scales. A name without a suffix gets .png."));

    analysisButton = makeButton(
        analysisIcon(), tr("Analysis…"), QKeySequence(),
        tr("Analysis…: shows statistics, spectrum and tone figures of the record"),
        tr("Analysis…\nOpens the Analysis window beside the panel: per channel the statistics of the record "
           "(mean, RMS, noise, resolution in bits), its spectrum, and with a sine at the input the figures SNR, "
           "THD, SINAD, SFDR and ENOB. The window follows the record shown here."));

    // Under the lamp: the opened file's name, shortened to the group's width.
    fileLabel = new elidedLabel;
    fileLabel->setToolTip(tr("The file shown"));
    fileLabel->setWhatsThis(tr("Name of the file opened with \"Open Record…\" that the plot shows; empty "
                               "while the plot shows an acquired record. Hover for the whole path."));
    // Hidden until showFileName gets a path that is not empty.
    fileLabel->setVisible(false);
    if (auto *status = qobject_cast<QBoxLayout *>(statusGroup->layout()))
        status->insertWidget(status->indexOf(statusLed) + 1, fileLabel);
    connect(this, &hx6620fp_App::recordCleared, this, [this] { showFileName(QString()); });

    connect(saveButton, &QPushButton::clicked, this, &hx6620fp_App::saveRecord);
    connect(openButton, &QPushButton::clicked, this, &hx6620fp_App::openRecord);
    connect(imageButton, &QPushButton::clicked, this, &hx6620fp_App::savePlotImage);
    connect(this, &hx6620fp_App::recordShown, this, &hx6620fp_App::updateRecordButtons);
    connect(this, &hx6620fp_App::recordCleared, this, &hx6620fp_App::updateRecordButtons);
    // Sets the buttons' first state; later changes come through the two signals connected above
    // and the direct calls in recordComplete and showRecord.
    updateRecordButtons();
}

// Tells whether the buffers hold a complete record that may be saved. currentRecord relies on this
// check before it indexes into them.
bool hx6620fp_App::hasRecord() const
{
    // A repeated run keeps its last complete record shown while the next one is acquired.
    if ((running && !repeating) || !recordValid || readFailed || nChans <= 0 || scans <= 0)
        return false;
    // daqBuf holds one channel after another, each starting a multiple of scans further on. The
    // last channel needs just the samples that have a time: with 2 channels, 1000 scans and 600
    // times held, the buffer must have at least 1 * 1000 + 600 = 1600 values.
    const size_t held = std::min(static_cast<size_t>(scans), timeBuf.size());
    return held > 0 && static_cast<size_t>(nChans - 1) * static_cast<size_t>(scans) + held <= daqBuf.size();
}

// Saving depends on hasRecord, so it can stay enabled during a repeated run, while opening needs
// the run to have stopped. The null checks allow calls before the buttons are built.
void hx6620fp_App::updateRecordButtons()
{
    if (saveButton)
        saveButton->setEnabled(hasRecord());
    if (openButton)
        openButton->setEnabled(running == 0);
}

// Replaces the whole metadata list with the engine's, so entries of a record opened earlier do not
// carry over. recordComplete later adds the date and the rate to this list.
void hx6620fp_App::noteAcquisitionSettings()
{
    recordMeta = engine->recordMeta();
}

// An empty path clears and hides the label and restores its general tooltip.
void hx6620fp_App::showFileName(const QString &path)
{
    if (!fileLabel)
        return;
    fileLabel->setFullText(QFileInfo(path).fileName());
    fileLabel->setToolTip(path.isEmpty() ? tr("The file shown") : QDir::toNativeSeparators(path));
    fileLabel->setVisible(!path.isEmpty());
}

// Stamps a finished acquisition with its time and rate and announces it. The metadata is complete
// before recordShown goes out, so receivers that call currentRecord get the new stamps.
void hx6620fp_App::recordComplete()
{
    showFileName(QString());
    recordTime = QDateTime::currentDateTime();
    setMeta(recordMeta, QString::fromLatin1(kDateKey), isoDateTime(recordTime));
    setMeta(recordMeta, QString::fromLatin1(kRateKey), numberText(sampleRate));
    updateRecordButtons();
    if (hasRecord())
        emit recordShown();
}

// Copies the shown record, in the unit of the value axis, into a structure that no longer depends
// on the panel's buffers. Without a complete record it returns false and leaves the argument
// untouched.
bool hx6620fp_App::currentRecord(hx6620fp_recordFile::Record &record) const
{
    if (!hasRecord())
        return false;
    const size_t held = std::min(static_cast<size_t>(scans), timeBuf.size());
    const size_t stride = static_cast<size_t>(scans);
    const bool custom = yAxisCfg && yAxisCfg->unitGroup->isChecked();

    hx6620fp_recordFile::Record rec;
    rec.meta.append({QStringLiteral("program"),
                     QStringLiteral("Korvid %1 Soft Front Panel").arg(hx6500fp_modelText().trimmed())});
    rec.meta.append({QStringLiteral("version"), fc ? fc->swVersion() : QString()});
    // The program and version entries of an opened file are dropped here, since the two lines
    // above have already written those of the running program.
    for (const auto &kv : recordMeta)
        if (kv.first != QLatin1String("program") && kv.first != QLatin1String("version"))
            rec.meta.append(kv);
    rec.customUnit = custom;
    rec.unit = custom ? yAxisCfg->unitEdit->text() : QStringLiteral("V");
    rec.unitOffset = custom ? unitOffset : 0.0;
    rec.unitMult = custom ? unitMult : 1.0;
    // Keeps just the bits of channels the card has.
    rec.chanPattern = chanPattern & ((1 << hx6620_CHANNELS) - 1);
    rec.sampleRate = sampleRate;
    rec.time.assign(timeBuf.begin(), timeBuf.begin() + static_cast<std::ptrdiff_t>(held));
    rec.values.resize(static_cast<size_t>(nChans) * held);
    // Packs the channels together when fewer times than scans are held: with 1000 scans and 600
    // held, channel 1 moves from index 1000 to index 600. A custom unit is applied on the way: 1.5
    // V with offset 1 V and multiplier 100 becomes (1.5 - 1) * 100 = 50.
    for (size_t k = 0; k < static_cast<size_t>(nChans); ++k) {
        const double *from = daqBuf.data() + k * stride;
        double *to = rec.values.data() + k * held;
        for (size_t j = 0; j < held; ++j)
            to[j] = custom ? (from[j] - unitOffset) * unitMult : from[j];
    }
    record = std::move(rec);
    return true;
}

// Finds the input range of a channel from the gain noted in the record, then from the gain now
// selected on the panel, then from gain 1. A gain of 10 on a 10.24 V range gives 1.024 V.
double hx6620fp_App::recordFullScale(int channel) const
{
    if (channel < 0 || channel >= hx6620_CHANNELS)
        return kInputRange;
    const int offered = hx6620fp_gainCount();
    int gain = 0;
    // The argument counts from 0 but the key counts from 1, so channel 0 looks up "ch1_gain".
    const QString key = QStringLiteral("ch%1_gain").arg(channel + 1);
    for (const auto &kv : recordMeta) {
        if (kv.first != key)
            continue;
        bool ok = false;
        const double g = kv.second.trimmed().toDouble(&ok);
        // A noted gain counts if it equals one of the offered gains exactly. Text that is not a
        // number, or another gain, leaves 0 and so leads to the panel's setting below.
        for (int i = 0; ok && i < offered; ++i)
            if (g == gainArr[i])
                gain = gainArr[i];
        break;
    }
    if (gain <= 0 && fePanel) {
        const int idx = fePanel->chanTabs[channel]->gain->currentIndex();
        gain = idx >= 0 && idx < offered ? gainArr[idx] : 0;
    }
    return kInputRange / (gain > 0 ? gain : 1);
}

// Puts a record into the panel's buffers as if it had just been acquired. The checks come first
// and return before anything changes, so a refused record leaves the present one on the plot.
bool hx6620fp_App::showRecord(const hx6620fp_recordFile::Record &record, QString *error)
{
    const int n = record.scans();
    int channels = 0;
    for (int i = 0; i < hx6620_CHANNELS; ++i)
        if (record.chanPattern & (1 << i))
            ++channels;
    // The values must fill channels times scans exactly, because the copy into daqBuf below takes
    // them over without rearranging them.
    if (n <= 0 || n > hx6620fp_recordFile::maxScans || channels == 0 ||
        record.values.size() != static_cast<size_t>(channels) * static_cast<size_t>(n)) {
        if (error)
            *error = tr("The record is incomplete.");
        return false;
    }
    // The condition is written as a negated whole so that NaN fails it too. A multiplier of 0 must
    // be refused because the values are divided by it to get volts.
    if (record.customUnit &&
        !(std::isfinite(record.unitMult) && record.unitMult != 0.0 && std::fabs(record.unitMult) <= kMaxUnitMult &&
          std::isfinite(record.unitOffset) && std::fabs(record.unitOffset) <= kMaxUnitOffset)) {
        if (error)
            *error = tr("The value axis cannot show the unit \"%1\": its offset must lie within ±10.24 V and its "
                        "multiplier must be nonzero and within ±1e12 (offset %2 V, multiplier %3).")
                         .arg(record.unit, numberText(record.unitOffset), numberText(record.unitMult));
        return false;
    }
    if (record.customUnit) {
        // A tiny multiplier can take values in the unit beyond what volts can hold.
        for (size_t i = 0; i < record.values.size(); ++i) {
            // A value of 1e300 with multiplier 1e-10 would give 1e310, which a double cannot hold.
            // The values lie channel after channel, so the remainder by n gives the scan for the
            // message: index 250 with 100 scans is scan 51.
            if (!std::isfinite(record.values[i] / record.unitMult + record.unitOffset)) {
                if (error)
                    *error = tr("The value %1 %2 of scan %3 has no value in volts with the multiplier %4.")
                                 .arg(numberText(record.values[i]), record.unit,
                                      QString::number(i % static_cast<size_t>(n) + 1), numberText(record.unitMult));
                return false;
            }
        }
    }

    // The curves refer to the buffers: empty them before the buffers change.
    for (QwtPlotCurve *curve : curves) {
        if (auto *fast = dynamic_cast<hx6620fp_fastCurve *>(curve))
            fast->setRecord(nullptr, nullptr, 0);
        else
            curve->setSamples(QVector<QPointF>());
    }

    yAxisCfg->unitGroup->setChecked(record.customUnit);
    if (record.customUnit) {
        yAxisCfg->unitEdit->setText(record.unit);
        yAxisCfg->offsetBox->setValue(record.unitOffset);
        yAxisCfg->multiplier->setValue(record.unitMult);
        // A spin box may round or clamp what it is given. Reading the numbers back makes the
        // conversion to volts use the same offset and multiplier that the dialog holds and that
        // currentRecord applies when saving.
        unitOffset = yAxisCfg->offsetBox->value();
        unitMult = yAxisCfg->multiplier->value();
    }
    plot->setAxisTitle(QwtPlot::yLeft,
                       axisTitle(record.customUnit ? yAxisCfg->unitEdit->text() : QStringLiteral("Volts")));
    picker->unitName = record.customUnit ? yAxisCfg->unitEdit->text() : QString();

    const size_t count = record.values.size();
    // The buffer grows when needed but is not shrunk, so it may be longer than the record; scans
    // and nChans tell how much of it is valid.
    if (daqBuf.size() < count)
        daqBuf.resize(count);
    bufSize = static_cast<int>(daqBuf.size());
    for (size_t i = 0; i < count; ++i) {
        const double v = record.values[i];
        // The buffer holds volts, so this undoes the conversion of currentRecord: 50 with
        // multiplier 100 and offset 1 V becomes 50 / 100 + 1 = 1.5 V.
        daqBuf[i] = record.customUnit ? v / unitMult + unitOffset : v;
    }
    timeBuf.assign(record.time.begin(), record.time.end());
    scans = n;
    chanPattern = record.chanPattern;
    nChans = channels;
    // A rate that is not usable leaves the previous one in place. This must come before the time
    // axis is set, which divides by sampleRate for a single scan.
    if (usableRate(record.sampleRate, n))
        sampleRate = record.sampleRate;
    recordValid = true;
    readFailed = false;

    recordMeta = record.meta;
    // A missing or unreadable date gives an invalid time, for which defaultName uses the current
    // time instead.
    recordTime = QDateTime::fromString(record.metaValue(QString::fromLatin1(kDateKey)), Qt::ISODate);

    plot->setAxisAutoScale(QwtPlot::xBottom, false);
    xMin = timeBuf.front();
    // A single scan has no duration, so the axis gets the width of one sample period, for example
    // 0.001 s at 1000 Hz.
    xMax = n >= 2 ? timeBuf.back() : xMin + 1.0 / sampleRate;
    plot->setAxisScale(QwtPlot::xBottom, xMin, xMax);
    if (autoscaleButton->isChecked())
        plot->setAxisAutoScale(QwtPlot::yLeft, true);
    updatePlot();
    // An autoscaled axis gets its new limits during the replot, so the picker's limits have to be
    // read after it.
    plot->replot();
    picker->xLow = plot->axisScaleDiv(QwtPlot::xBottom).lowerBound();
    picker->xHigh = plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
    picker->yLow = plot->axisScaleDiv(QwtPlot::yLeft).lowerBound();
    picker->yHigh = plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
    updateRecordButtons();
    emit recordShown();
    return true;
}

// Builds the proposed name from the model and the record's own time, so saving an opened record
// again proposes the time it was taken, not the present one.
QString hx6620fp_App::defaultName(const QString &suffix) const
{
    const QDateTime t = recordTime.isValid() ? recordTime : QDateTime::currentDateTime();
    return hx6500fp_modelText().trimmed() + QLatin1Char('_') + t.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           suffix;
}

// Asks for a file to open or save and returns an empty path when the user cancels. The chosen
// filter is written to selected when the dialog supplied one; otherwise selected keeps its value.
QString hx6620fp_App::pathFor(const QString &caption, const QString &proposal, const QString &filter, bool save,
                             const QString &defaultSuffix, QWidget *parent, QString *selected)
{
    QString dir = lastFolder;
    // The remembered folder may have been removed since, so it is checked again; the documents
    // folder and then the home folder take its place.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            dir = QDir::homePath();
    }
    const QString start = proposal.isEmpty() ? dir : QDir(dir).filePath(proposal);
    QString path;
    QString chosenFilter;
    // When this hook is set it answers instead of the dialog. There is then no chosen filter, and
    // a missing suffix becomes the default one.
    if (choosePath) {
        path = choosePath(caption, start, filter, save);
    } else {
        // The dialog adds the suffix (the chosen filter's, else defaultSuffix) before it asks
        // about replacing a file.
        QFileDialog dialog(parent ? parent : this, caption, start, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // Keeps the suffix in step with the filter the user picks. Opening passes no default
        // suffix, so nothing is connected or appended then.
        if (!defaultSuffix.isEmpty())
            connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultSuffix](const QString &f) {
                dialog.setDefaultSuffix(filterSuffix(f, defaultSuffix));
            });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().constFirst();
            chosenFilter = dialog.selectedNameFilter();
        }
    }
    if (selected && !chosenFilter.isEmpty())
        *selected = chosenFilter;
    // Completes a name that still has no suffix, such as one from the hook: "plot" becomes
    // "plot.png" with the default "png". A name with another suffix is left as typed.
    if (save && !path.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + filterSuffix(chosenFilter, defaultSuffix);
    // Cancelling keeps the folder remembered from before.
    if (!path.isEmpty())
        lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void hx6620fp_App::saveRecord()
{
    // The copy is taken before the dialog opens. A repeated run can go on while the dialog is
    // shown, and the file still gets the record that was there when the command was given.
    hx6620fp_recordFile::Record record;
    if (!currentRecord(record))
        return;
    const QString title = tr("Korvid %1 SFP Save Record").arg(hx6500fp_modelText().trimmed());
    const QString hdf5Filter = tr("HDF5 record (*.h5)");
    QString selected;
    const QString path = pathFor(title, defaultName(QStringLiteral(".csv")),
                                 tr("Records (*.csv)") + QStringLiteral(";;") + hdf5Filter + tr(";;All Files (*)"),
                                 true, QStringLiteral("csv"), nullptr, &selected);
    if (path.isEmpty())
        return;
    // HDF5 by the name's suffix (a name without one got the chosen filter's).
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool hdf5 = suffix == QLatin1String("h5") || suffix == QLatin1String("hdf5");
    QString error;
    const bool ok = hdf5 ? hx6620fp_hdf5File::write(path, record, &error)
                         : hx6620fp_recordFile::write(path, record, &error);
    if (!ok)
        QMessageBox::warning(this, title, error);
}

// Reads a text or HDF5 record without touching the plot. False with an empty error means that the
// user chose no record, which openRecord passes over silently. On success with an HDF5 file it
// also sets runFileIndex; the text branch leaves that alone.
bool hx6620fp_App::readRecordFile(const QString &path, bool hdf5, hx6620fp_recordFile::Record &record,
                                  QString *error)
{
    if (!hdf5)
        return hx6620fp_recordFile::read(path, record, error);
    const qint64 count = hx6620fp_hdf5File::runRecords(path, error);
    if (count < 0)
        return false;
    // Stays -1 when there is no choice to make, that is for a count of 0 or 1.
    qint64 index = -1;
    if (count > 1) {
        // A run: which of its records (the last one unless the user chooses another).
        qint64 chosen = 0;
        if (chooseRunRecord) {
            chosen = chooseRunRecord(count);
        } else {
            QInputDialog ask(this);
            ask.setWindowTitle(tr("Korvid %1 SFP Open Record").arg(hx6500fp_modelText().trimmed()));
            ask.setLabelText(tr("The file holds a run of %1 records.\nRecord to show:").arg(count));
            // The dialog works with int while the count has 64 bits, so the upper limit is capped.
            ask.setIntRange(1, static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max())));
            ask.setIntValue(ask.intMaximum());
            ask.setToolTip(tr("Number of the record in the run, 1 for the first"));
            ask.setWhatsThis(tr("The file holds a whole run of records. Choose the one to show by its number in "
                                "the run (1 is the first); the last one is proposed. The Analysis window's "
                                "average takes the records before it."));
            chosen = ask.exec() == QDialog::Accepted ? ask.intValue() : 0;
        }
        // Covers both the 0 of a cancelled dialog and a number outside the run given by the hook.
        if (chosen < 1 || chosen > count) {
            if (error)
                error->clear();
            return false;
        }
        index = chosen - 1;
    }
    if (!hx6620fp_hdf5File::read(path, record, error, index))
        return false;
    // Remembers the zero-based place in the run: choosing 3 of 5 gives 2, a run of one record
    // gives 0, and a count of 0 gives -1, meaning no run.
    runFileIndex = count > 0 ? (index < 0 ? count - 1 : index) : -1;
    return true;
}

void hx6620fp_App::openRecord()
{
    if (running)
        return;
    const QString title = tr("Korvid %1 SFP Open Record").arg(hx6500fp_modelText().trimmed());
    const QString hdf5Filter = tr("HDF5 record (*.h5)");
    QString selected;
    const QString path = pathFor(title, QString(),
                                 tr("Records (*.csv *.txt)") + QStringLiteral(";;") + hdf5Filter +
                                     tr(";;All Files (*)"),
                                 false, QString(), nullptr, &selected);
    if (path.isEmpty())
        return;
    hx6620fp_recordFile::Record record;
    QString error;
    // These two fields belong to the record on the plot. They are changed before the new record is
    // accepted, so both failure paths below put the old values back.
    const QString oldPath = runFilePath;
    const qint64 oldIndex = runFileIndex;
    auto keepOld = [&] {
        runFilePath = oldPath;
        runFileIndex = oldIndex;
    };
    // Reading a text file does not set the index, so an old value would otherwise make the new
    // file look like part of a run.
    runFileIndex = -1;
    // Either the chosen filter or the check of the file itself selects HDF5, so such a file also
    // opens under another filter. The comparison needs the same filter text that was handed to the
    // dialog.
    if (!readRecordFile(path, selected == hdf5Filter || hx6620fp_hdf5File::isHdf5(path), record, &error)) {
        keepOld();
        if (!error.isEmpty())
            QMessageBox::warning(this, title, tr("The record could not be opened.\n%1").arg(error));
        return;
    }
    // Set before showRecord, because that emits recordShown and its receivers should find the path
    // and index of the new record.
    runFilePath = runFileIndex >= 0 ? path : QString();
    if (!showRecord(record, &error)) {
        keepOld();
        QMessageBox::warning(this, title,
                             tr("The record could not be opened.\n%1: %2").arg(QDir::toNativeSeparators(path), error));
    } else {
        // No run's record is shown now.
        setRecordCount(0);
        showFileName(path);
    }
}

void hx6620fp_App::savePlotImage()
{
    const QString title = tr("Korvid %1 SFP Save Plot Image").arg(hx6500fp_modelText().trimmed());
    const QString path = pathFor(title, defaultName(QStringLiteral(".png")),
                                 tr("PNG Picture (*.png);;SVG Drawing (*.svg);;PDF Document (*.pdf)"), true,
                                 QStringLiteral("png"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        QMessageBox::warning(this, title,
                             tr("Could not write %1: the name must end in .png, .svg or .pdf.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }

    // "name@2x.png": twice the screen's size, for print.
    const int scale = suffix == QLatin1String("png") && QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x"))
                          ? 2
                          : 1;
    // The picture is drawn completely in memory first, so a failed drawing returns before the
    // chosen file is touched.
    QByteArray data;
    QString error;
    if (!renderPlot(suffix, data, &error, scale)) {
        QMessageBox::warning(this, title,
                             tr("Could not write %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    if (!hx6620fp_recordFile::writeAtomically(path, data, &error))
        QMessageBox::warning(this, title, error);
}

// Draws the plot at its screen size into data. Formats other than "svg" and "pdf" are drawn as
// PNG, and scale affects just that one.
bool hx6620fp_App::renderPlot(const QString &format, QByteArray &data, QString *error, int scale) const
{
    const QSize size = plot->size();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    // At least 1, because the page size below is divided by it.
    const int dpi = std::max(1, plot->logicalDpiX());
    QwtPlotRenderer renderer;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    bool ok = true;
    if (format == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dpi);
        svg.setTitle(windowTitle());
        // Declared after the generator, so it is destroyed first. Its end completes the drawing in
        // the buffer, which is why data is checked after this block.
        QPainter painter;
        ok = painter.begin(&svg);
        if (ok)
            renderer.render(plot, &painter, area);
    } else if (format == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dpi);
        // Converts pixels to points of 1/72 inch: 800 pixels at 96 dpi make 600 points. At the
        // resolution set above the page is again 800 units wide, so the drawing area fills it once
        // the margins are zero.
        pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / dpi, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(windowTitle());
        QPainter painter;
        ok = painter.begin(&pdf);
        if (ok)
            renderer.render(plot, &painter, area);
    } else {
        // Larger: the same picture drawn finer. Laid out with the screen's font sizes, then
        // marked with the resolution that prints it at the same size on paper.
        QImage image(size * scale, QImage::Format_ARGB32);
        // Converts dots per inch to dots per metre: 96 / 0.0254 rounds to 3780. It is set before
        // painting so that fonts sized in points come out as on the screen.
        const int dotsPerMeter = qRound(dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // A new QImage has undefined contents, so it needs a background before drawing.
        image.fill(Qt::white);
        {
            // A scaled painter: the curves are drawn through every sample, not per pixel column.
            QPainter painter(&image);
            painter.scale(scale, scale);
            renderer.render(plot, &painter, area);
        }
        // The painter has ended with the block above, so this changes the stored resolution and
        // not the layout. At scale 2, twice the pixels with 7560 instead of 3780 dots per metre
        // print at the same size.
        image.setDotsPerMeterX(dotsPerMeter * scale);
        image.setDotsPerMeterY(dotsPerMeter * scale);
        ok = image.save(&buffer, "PNG");
    }
    if ((!ok || data.isEmpty()) && error)
        *error = tr("the picture could not be drawn.");
    // An encoder that reports success but leaves no bytes also counts as a failure.
    return ok && !data.isEmpty();
}
