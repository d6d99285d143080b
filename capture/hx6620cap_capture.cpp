/*
 * Runs one capture from the options to the exit status. run() goes through a chain of steps, the
 * last of which starts the engine or the remote server and waits in a local event loop. In a
 * capture, the engine's signals bring finished records to recordReady(), which measures them and
 * passes them to standard output, a file or a background writer, and stateChanged() quits the loop
 * once the engine has stopped. Failures and signals meet in fail(), where the first code wins, and
 * stops are posted to the event loop. The writers are drained before the status is returned.
 */
#include "hx6620cap_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hx6620_cardSearch.h"
#include "hx6620cap_measurement.h"
#include "hx6620fp_hdf5File.h"
#include "remoteEngineBackend.h"
#include "remoteServer.h"

namespace {

const char *const modelText = "6620";
// Records that may wait for the disk at once: the rest of the run waits for them instead of
// holding more records in memory.
const int maxWaitingWrites = 2;

void printError(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", hx6620cap_options::programName, message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The first 0 ends the list: gains {1, 2, 5, 0, 0} give "1, 2, 5".
QString gainList(const hx6620_acqEngine::CardInfo &info)
{
    QStringList gains;
    for (quint16 g : info.gains)
        if (g != 0)
            gains << QString::number(g);
        else
            break;
    return gains.join(QStringLiteral(", "));
}

// Stops at the same 0 as gainList(), so a gain is accepted exactly when the error message would
// list it. The 0 is tested before the comparison, so asking for gain 0 returns false.
bool offersGain(const hx6620_acqEngine::CardInfo &info, int gain)
{
    for (quint16 g : info.gains) {
        if (g == 0)
            return false;
        if (g == gain)
            return true;
    }
    return false;
}

// The program's own lines first, in place of those the record came with.
void setProgram(hx6620fp_recordFile::Record &record)
{
    QVector<QPair<QString, QString>> meta;
    meta.append({QStringLiteral("program"), QLatin1String(hx6620cap_options::title)});
    meta.append({QStringLiteral("version"), hx6620cap_options::version()});
    for (const auto &kv : record.meta)
        if (kv.first != QLatin1String("program") && kv.first != QLatin1String("version"))
            meta.append(kv);
    record.meta = meta;
}

} // namespace

// The options are kept by reference: the caller's object has to outlive this one.
hx6620cap_capture::hx6620cap_capture(const hx6620cap_options &opts, QObject *parent)
    : QObject(parent), options(opts), engine(this), writer(this), runWriter(this)
{
    durationTimer.setSingleShot(true);
    connect(&durationTimer, &QTimer::timeout, this, &hx6620cap_capture::finishAfterRecord);
    connect(&engine, &hx6620_acqEngine::recordReady, this, &hx6620cap_capture::recordReady);
    connect(&engine, &hx6620_acqEngine::stateChanged, this, &hx6620cap_capture::stateChanged);
    connect(&engine, &hx6620_acqEngine::callFailed, this, &hx6620cap_capture::callFailed);
    connect(&engine, &hx6620_acqEngine::warning, this, &hx6620cap_capture::note);
    connect(&writer, &hx6620fp_recordWriter::failed, this,
            [this](int, const QString &, const QString &error) { writeFailed(error); });
    connect(&writer, &hx6620fp_recordWriter::written, this, [this](const QString &path) {
        if (options.verbosity > 0)
            progress.message(QStringLiteral("written: %1").arg(path));
    });
    connect(&runWriter, &hx6620fp_hdf5RunWriter::failed, this,
            [this](int, const QString &, const QString &error) { writeFailed(error); });
    connect(&runWriter, &hx6620fp_hdf5RunWriter::appended, this, [this](const QString &path, qint64 records) {
        if (options.verbosity > 0)
            progress.message(QStringLiteral("written: record %1 of %2").arg(records).arg(path));
    });
}

// Every message given is printed, but only the first code is stored: a failing call followed by a
// failing write prints two lines and exits with CardFailed. The return value is the stored status,
// not the code passed in, so a step can return the result directly. An empty message sets the
// status silently.
int hx6620cap_capture::fail(int code, const QString &message)
{
    if (!message.isEmpty()) {
        progress.end();
        printError(message);
    }
    if (status == 0)
        status = code;
    return status;
}

// Prints as fail() does but leaves the status alone, so the run goes on.
void hx6620cap_capture::note(const QString &message)
{
    progress.end();
    printError(message);
}

int hx6620cap_capture::run()
{
    using C = hx6620cap_capture;
    // With --serve the clients take the records: the port is tried before the card is opened.
    for (int (hx6620cap_capture::*step)() :
         {&C::prepareSettings, options.serve ? &C::probePort : &C::prepareOutput, &C::openCard, &C::checkGains,
          &C::writeChannels, options.serve ? &C::serve : &C::acquire}) {
        // A step returns 0 to let the next one run. Later steps rely on earlier ones: the gains
        // can only be checked against a card that has been read, and the channels are written only
        // once their gains have passed.
        if ((this->*step)() != 0)
            break;
    }
    // Also reached after a failed step, so it has to work on writers that were never begun. A
    // write that fails here still changes the status, which is why the member is returned and not
    // the result of the step.
    finishWrites();
    progress.end();
    return status;
}

void hx6620cap_capture::finishWrites()
{
    writer.waitDone();
    runWriter.end();
    runWriter.waitDone();
    // A write's failure is reported on this thread: deliver it before the status is read.
    QCoreApplication::sendPostedEvents(&writer, 0);
    QCoreApplication::sendPostedEvents(&runWriter, 0);
}

// Builds the settings in layers: the --like record, or all channels on without one, then the
// choice of card, then the options through applyOverrides(), which win over the record.
int hx6620cap_capture::prepareSettings()
{
    using O = hx6620cap_options;
    hx6620fp_recordFile::Record like;
    if (!options.likeFile.isEmpty()) {
        QString error;
        const bool read = hx6620fp_hdf5File::isHdf5(options.likeFile)
                              ? hx6620fp_hdf5File::read(options.likeFile, like, &error)
                              : hx6620fp_recordFile::read(options.likeFile, like, &error);
        if (!read)
            return fail(O::UsageError, error);
        error = hx6620_acqSettings::fromMeta(like.meta, settings);
        if (!error.isEmpty())
            return fail(O::UsageError, QStringLiteral("%1: %2").arg(options.likeFile, error));
        // Set after fromMeta(), so the length comes from the record itself.
        settings.scans = like.scans();
        // A record that notes no channel settings (a demo record, a plain CSV) still shows
        // which channels it holds.
        if (settings.enabledChannels() == 0)
            for (int c = 0; c < hx6620_cardFacts::channels; ++c)
                settings.channel[c].enabled = (like.chanPattern >> c) & 1;
    } else {
        for (auto &ch : settings.channel)
            ch.enabled = true;
    }
    demo = options.source == O::Demo;
    resource = options.resource;
    card = options.card;
    if (options.source == O::FromRecord) {
        resource = like.metaValue(QStringLiteral("resource")).trimmed();
        demo = resource == QLatin1String("demo");
        bool ok = false;
        // A missing or unreadable card number leaves ok false. That matters only for a real card,
        // since a record whose resource is "demo" skips the check below.
        card = like.metaValue(QStringLiteral("card")).trimmed().toInt(&ok);
        if (!demo && (resource.isEmpty() || !ok || card < 1 || card > 8))
            return fail(O::UsageError, QStringLiteral("%1 names no card to open; give --resource or --demo.")
                                           .arg(options.likeFile));
    }
    return applyOverrides();
}

// An option that was not given leaves the value from prepareSettings() as it is. The checks come
// after the whole merge, so a combination is judged by its final values and not by a state in
// between.
int hx6620cap_capture::applyOverrides()
{
    const hx6620cap_options &o = options;
    for (int c = 0; c < hx6620_cardFacts::channels; ++c) {
        hx6620_acqSettings::Channel &ch = settings.channel[c];
        const hx6620cap_options::Channel &given = o.channels[c];
        // The pattern replaces the whole selection instead of adding to it: a pattern of 2 leaves
        // only channel 2 on, whatever the record had enabled.
        if (o.channelPattern)
            ch.enabled = (*o.channelPattern >> c) & 1;
        ch.source = given.source.value_or(ch.source);
        ch.coupling = given.coupling.value_or(ch.coupling);
        ch.gain = given.gain.value_or(ch.gain);
        ch.offset = given.offset.value_or(ch.offset);
        ch.termination = given.termination.value_or(ch.termination);
    }
    settings.scans = o.scans.value_or(settings.scans);
    settings.decimation = o.decimation.value_or(settings.decimation);
    settings.clock = o.clock.value_or(settings.clock);
    settings.synch = o.synch.value_or(settings.synch);
    settings.trigger = o.trigger.value_or(settings.trigger);
    settings.start = o.start.value_or(settings.start);
    const QString error = settings.check();
    if (!error.isEmpty())
        return fail(hx6620cap_options::UsageError, error);
    if (settings.scans < 1)
        return fail(hx6620cap_options::UsageError, QStringLiteral("A record of 0 scans holds nothing; give --scans."));
    if (settings.enabledChannels() == 0)
        return fail(hx6620cap_options::UsageError,
                    QStringLiteral("%1 notes no channel settings; give --channels.").arg(options.likeFile));
    return 0;
}

// Settles the destination before the card is opened, so that a bad path costs no acquisition. It
// leaves its answer in runFile and folder, which pathFor() reads; both stay empty for standard
// output, for no output and for a single named file.
int hx6620cap_capture::prepareOutput()
{
    const QString &out = options.output;
    if (out.isEmpty() || out == QLatin1String("-"))
        return 0;
    const QFileInfo info(out);
    const bool hdf5 = options.format == hx6620cap_options::Hdf5;
    // One record, or an HDF5 run into the file named.
    if (!options.severalRecords() || (hdf5 && !info.isDir() && hx6620cap_options::hdf5Name(out))) {
        if (info.isDir())
            folder = out;
        else if (!info.absoluteDir().exists())
            return fail(hx6620cap_options::UsageError,
                        QStringLiteral("Option '--output': the folder of '%1' does not exist.").arg(out));
        else if (options.severalRecords())
            runFile = out;
        return 0;
    }
    if (info.exists() && !info.isDir())
        return fail(hx6620cap_options::UsageError,
                    hdf5 ? QStringLiteral("Option '--output': '%1' is a file; several records need a folder or a "
                                          "name ending in .h5.").arg(out)
                         : QStringLiteral("Option '--output': '%1' is a file; several records need a folder.").arg(out));
    std::error_code error;
    // This overload reports through error instead of throwing. A folder that already exists is no
    // error, and missing parents are created too.
    std::filesystem::create_directories(QFile::encodeName(out).toStdString(), error);
    if (error)
        return fail(hx6620cap_options::WriteFailed, QStringLiteral("Cannot create the folder '%1': %2")
                                                       .arg(out, QString::fromStdString(error.message())));
    folder = out;
    return 0;
}

// While opening is set, callFailed() ignores the engine's signal. Otherwise it would store
// CardFailed first, and fail() would then keep that instead of OpenFailed.
int hx6620cap_capture::openCard()
{
    if (demo) {
        engine.setSession(0, true);
    } else {
        // The failure of the open is told once, below.
        opening = true;
        const QString error = engine.open(resource, card);
        opening = false;
        if (!error.isEmpty())
            return fail(hx6620cap_options::OpenFailed,
                        QStringLiteral("Cannot open card %1 on %2: %3").arg(card).arg(resource, error));
    }
    engine.readCard();
    // readCard() gives no result here: a failing call arrives through callFailed() and shows only
    // in the status.
    if (status != 0)
        return status;
    const hx6620_acqEngine::CardInfo &info = engine.cardInfo();
    const QString demoText = QStringLiteral("demo");
    // Comes after readCard(), because the model and the revisions are taken from the card
    // information.
    engine.setIdentity({QLatin1String(modelText), info.model, demo ? demoText : resource,
                        demo ? demoText : QString::number(card), demo ? demoText : info.firmwareRevision,
                        demo ? demoText : info.driverRevision});
    return 0;
}

// Looks only at enabled channels, so an unsuitable gain on an unused channel does not stop the
// run. The demo has no card to ask and skips the check.
int hx6620cap_capture::checkGains()
{
    if (demo)
        return 0;
    for (int c = 0; c < hx6620_cardFacts::channels; ++c) {
        const hx6620_acqSettings::Channel &ch = settings.channel[c];
        if (!ch.enabled || offersGain(engine.cardInfo(), ch.gain))
            continue;
        // Names the option when this channel's gain was given there, because an option overrides
        // the record.
        const QString from = options.channels[c].gain ? QStringLiteral("Option '--gain'") : options.likeFile;
        return fail(hx6620cap_options::UsageError, QStringLiteral("%1: channel %2 cannot have gain %3; the card offers %4.")
                                                       .arg(from)
                                                       .arg(c + 1)
                                                       .arg(ch.gain)
                                                       .arg(gainList(engine.cardInfo())));
    }
    return 0;
}

int hx6620cap_capture::writeChannels()
{
    for (int c = 0; c < hx6620_cardFacts::channels; ++c) {
        hx6620_acqSettings::Channel &ch = settings.channel[c];
        if (!ch.enabled)
            continue;
        // Starts as a copy, so a field that writeChannel() does not fill in keeps the requested
        // value.
        hx6620_acqSettings::Channel back = ch;
        if (!engine.writeChannel(c + 1, ch, &back).isEmpty())
            return fail(hx6620cap_options::CardFailed);
        back.enabled = true;
        // Compared exactly, so even a small rounding by the card is told. It is a note and not a
        // failure: the run goes on with the value the card took.
        if (back.offset != ch.offset)
            note(QStringLiteral("Channel %1: the card set the offset to %2 V (asked for %3 V).")
                     .arg(c + 1)
                     .arg(hx6620_acqSettings::numberText(back.offset), hx6620_acqSettings::numberText(ch.offset)));
        if (back.gain != ch.gain)
            note(QStringLiteral("Channel %1: the card set the gain to %2 (asked for %3).").arg(c + 1).arg(back.gain).arg(ch.gain));
        // The record names what the card took.
        ch = back;
    }
    // Not a plain 0: a failure stored by callFailed() during the loop also has to stop the chain.
    return status;
}

// Starts the engine, then waits in the event loop until stateChanged() sees it stop. The writers
// and the clock are started first, because the engine's signals may use them as soon as the run
// begins.
int hx6620cap_capture::acquire()
{
    using O = hx6620cap_options;
    // Without a count the engine gets 0, and the run is ended by the duration timer, a signal or a
    // failure.
    const int records = options.amount == O::Count ? options.count : 0;
    if (options.verbosity > 0)
        printSettings();
    writer.begin();
    // Taken once, so the name of the run file and the start time given to the writer agree.
    const QDateTime now = QDateTime::currentDateTime();
    if (options.format == O::Hdf5 && options.severalRecords() && runFile.isEmpty() && !folder.isEmpty())
        runFile = hx6620fp_hdf5RunWriter::runPath(folder, QLatin1String(modelText), now);
    if (!runFile.isEmpty())
        runWriter.begin(runFile, now);
    progress.begin(records, options.amount == O::Duration ? options.duration : 0.0, options.verbosity < 0);
    runClock.start();
    const QString error = engine.start(settings, records);
    // With a status already set, the cause has been handled, so only the code is passed and no
    // second message is printed.
    if (!error.isEmpty())
        return fail(O::CardFailed, status == 0 ? error : QString());
    // The stop is only posted here; the event loop below carries it out.
    if (status != 0)
        stopNow();
    // The duration is in seconds and the timer counts milliseconds: 2.5 becomes 2500. When it
    // fires, finishAfterRecord() lets a record in progress complete, so the run can last longer
    // than asked.
    if (options.amount == O::Duration)
        durationTimer.start(static_cast<int>(std::lround(options.duration * 1000.0)));
    // A run that ended inside start() has already sent its Stopped state, when there was no loop
    // to quit. Entering the loop then would wait for a signal that does not come again.
    if (engine.isRunning())
        loop.exec();
    return status;
}

// Only a test made early, so that a busy port is found before the card is touched. serve() opens
// the real listener later and still has to handle a failure.
int hx6620cap_capture::probePort()
{
    QString error;
    return remoteServer::probe(options.serveAddress, options.servePort, &error)
               ? 0
               : fail(hx6620cap_options::ServeFailed, error);
}

// Answers SCPI clients on the opened card until a signal ends the program.
int hx6620cap_capture::serve()
{
    // Declared before the server, which holds a pointer to it, so it is destroyed after the
    // server.
    remoteEngineBackend backend(&engine);
    backend.setSettings(settings);
    backend.programVersion = hx6620cap_options::version();
    remoteServer server(&backend);
    QString error;
    if (!server.listen(options.serveAddress, options.servePort, &error))
        return fail(hx6620cap_options::ServeFailed, error);
    const QString warning = remoteServer::exposureWarning(server.address(), server.port());
    if (!warning.isEmpty())
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    // The address and port come from the server and not from the options, so they are the ones it
    // reports as in use. The flush matters when the output is a pipe: the line would otherwise
    // stay in the buffer while the loop runs.
    std::printf("Remote control on %s:%u\n", server.address().toString().toLocal8Bit().constData(), server.port());
    std::fflush(stdout);
    // Set only around the loop. Meanwhile recordReady(), stateChanged() and callFailed() leave the
    // engine's events to the clients.
    serving = true;
    loop.exec();
    serving = false;
    return status;
}

// Everything goes to standard error, because standard output may carry the records or the figures.
void hx6620cap_capture::printSettings()
{
    const hx6620_acqEngine::Identity &id = engine.identity();
    std::fprintf(stderr, "card: %s, %s %s, firmware %s, driver %s\n", id.variant.toLocal8Bit().constData(),
                 id.resource.toLocal8Bit().constData(), id.card.toLocal8Bit().constData(),
                 id.firmware.toLocal8Bit().constData(), id.driver.toLocal8Bit().constData());
    std::fprintf(stderr, "scans: %d\n", settings.scans);
    for (const auto &kv : settings.toMeta())
        std::fprintf(stderr, "%s: %s\n", kv.first.toLocal8Bit().constData(), kv.second.toLocal8Bit().constData());
    std::fflush(stderr);
}

void hx6620cap_capture::recordReady()
{
    if (serving)
        return;  // a client's record
    hx6620fp_recordFile::Record record;
    // A record that cannot be fetched or was not read properly is not counted, so the numbers of
    // the records kept have no gaps.
    if (!engine.record(record) || engine.readFailed())
        return;
    setProgram(record);
    // Counted before pathFor() is called, so the first record has number 1.
    ++done;
    const bool toFile = !options.output.isEmpty() && options.output != QLatin1String("-");
    const QString path = toFile ? pathFor(done, engine.recordTime()) : QString();
    // Measured before it is stored, because keep() takes the record by move and leaves nothing to
    // measure.
    if (options.measure != hx6620cap_options::NoMeasure)
        printMeasurement(path, record);
    if (toFile)
        keep(path, std::move(record));
    else if (options.output == QLatin1String("-") && !writeToStandardOutput(record))
        fail(hx6620cap_options::WriteFailed, QStringLiteral("Cannot write the record to standard output."));
    progress.recordDone(done, path);
    // This is where a requested end takes effect: finishAfterRecord() sets finishing and the
    // record just handled becomes the last. A failure while measuring or storing ends the run here
    // too.
    if (finishing || status != 0)
        stopNow();
}

void hx6620cap_capture::printMeasurement(const QString &path, const hx6620fp_recordFile::Record &record)
{
    int gains[hx6620_cardFacts::channels];
    // These are the gains the card took, as writeChannels() stored them, and the full scale of the
    // figures depends on them.
    for (int c = 0; c < hx6620_cardFacts::channels; ++c)
        gains[c] = settings.channel[c].gain;
    const auto figures = hx6620cap_measurement::measure(record, gains);
    const QByteArray text = options.measure == hx6620cap_options::Json
                                ? hx6620cap_measurement::json(done, path, record, figures)
                                : hx6620cap_measurement::table(done, path, record, figures);
    progress.end();
    const bool written = std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout) ==
                         static_cast<size_t>(text.size());
    // Standard output is buffered, so a full disk may show only at the flush; both results are
    // checked.
    if (std::fflush(stdout) != 0 || !written)
        fail(hx6620cap_options::WriteFailed,
             QStringLiteral("Cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The run file comes first, then a new name in the folder, then the output as given. Only the
// folder case uses the number and the time: a run file has the same path for all its records.
QString hx6620cap_capture::pathFor(int number, const QDateTime &time) const
{
    if (!runFile.isEmpty())
        return runFile;
    if (folder.isEmpty())
        return options.output;
    const bool hdf5 = options.format == hx6620cap_options::Hdf5;
    return writer.nextPath(folder, QLatin1String(modelText), time, number,
                           hdf5 ? QStringLiteral(".h5") : QStringLiteral(".csv"));
}

// Into the run file, as one HDF5 record, or as a CSV file.
void hx6620cap_capture::keep(const QString &path, hx6620fp_recordFile::Record record)
{
    if (!runFile.isEmpty()) {
        queueAppend(std::move(record));
        return;
    }
    if (options.format != hx6620cap_options::Hdf5) {
        queueWrite(path, std::move(record));
        return;
    }
    // The only record of the invocation: nothing waits for it.
    QString error;
    // Written directly on this thread, so the result is known at once and needs no signal.
    if (!hx6620fp_hdf5File::write(path, record, &error))
        fail(hx6620cap_options::WriteFailed, error);
    else if (options.verbosity > 0)
        progress.message(QStringLiteral("written: %1").arg(path));
}

void hx6620cap_capture::queueAppend(hx6620fp_recordFile::Record record)
{
    // With two records waiting, this blocks until the queue is empty, not just until one place is
    // free. That bounds the memory used when the disk is slower than the card.
    if (runWriter.queued() >= maxWaitingWrites)
        runWriter.waitDone();
    if (!runWriter.append(std::move(record), recordStart))
        fail(hx6620cap_options::WriteFailed,
             QStringLiteral("%1: the record could not be queued for writing.").arg(runFile));
}

void hx6620cap_capture::queueWrite(const QString &path, hx6620fp_recordFile::Record record)
{
    if (writer.queued() >= maxWaitingWrites)
        writer.waitDone();
    // The writer's queue holds more than the records let wait here: it never refuses one.
    if (!writer.write(path, std::move(record)))
        fail(hx6620cap_options::WriteFailed, QStringLiteral("%1: the record could not be queued for writing.").arg(path));
}

bool hx6620cap_capture::writeToStandardOutput(const hx6620fp_recordFile::Record &record)
{
    // The record writer needs a path, so the CSV text goes through a temporary file. The folder is
    // declared before the file, so the file is closed before the folder is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    QString error;
    if (!dir.isValid() || !hx6620fp_recordFile::write(path, record, &error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const bool ok = std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout) ==
                    static_cast<size_t>(data.size());
    return std::fflush(stdout) == 0 && ok;
}

void hx6620cap_capture::stateChanged(hx6620_acqEngine::State state)
{
    // Each record of a run starts here; a run file notes when.
    if (state == hx6620_acqEngine::Started)
        recordStart = static_cast<double>(runClock.nsecsElapsed()) * 1e-9;
    // While serving, a stopped acquisition must not end the loop, since a client may start
    // another.
    if (state != hx6620_acqEngine::Stopped || serving)
        return;
    // A run that a failing call ended has left the card as the call found it.
    if (engine.endReason() == hx6620_acqEngine::Failed)
        engine.stopCard();
    // The engine can stop inside start(), before acquire() has entered the loop.
    if (loop.isRunning())
        loop.quit();
}

void hx6620cap_capture::callFailed(const QString &callText, int callStatus)
{
    // While serving, a client's acquisition reports to the client.
    if (opening || serving)
        return;
    // The failure is stored before the engine is stopped, so a later failure during the stop
    // cannot replace it.
    fail(hx6620cap_options::CardFailed, hx6620_acqEngine::failureText(callText, callStatus));
    // A single acquisition would go on after the call; the program ends at its first failure.
    if (engine.isRunning())
        QTimer::singleShot(0, this, [this] { engine.abort(true); });
    else if (engine.session() != 0)
        engine.stopCard();
}

void hx6620cap_capture::writeFailed(const QString &error)
{
    fail(hx6620cap_options::WriteFailed, error);
    stopNow();
}

// The status follows the shell's convention: signal 2 gives 130 and signal 15 gives 143. An
// earlier failure keeps its own code, because fail() stores only the first.
void hx6620cap_capture::interrupt(int signal)
{
    if (serving) {
        fail(128 + signal);
        // A client's acquisition is cut off at once: there is no record of this program to wait
        // for.
        if (engine.isRunning())
            engine.stop();
        loop.quit();
        return;
    }
    ++signalsSeen;
    fail(128 + signal);
    if (signalsSeen > 1)
        stopNow();
    else
        finishAfterRecord();
}

// Only marks the end in most states; recordReady() then stops the run after the record in
// progress. While the card is still waiting, that record might never come, so the run is stopped
// at once.
void hx6620cap_capture::finishAfterRecord()
{
    finishing = true;
    const hx6620_acqEngine::State s = engine.state();
    // A card waiting for a pulse or a trigger has taken nothing yet.
    if (s == hx6620_acqEngine::Armed || s == hx6620_acqEngine::Synch || s == hx6620_acqEngine::Ready)
        stopNow();
}

void hx6620cap_capture::stopNow()
{
    finishing = true;
    // Not from inside the engine's own signal: after it has returned.
    QTimer::singleShot(0, this, [this] {
        // Tested when the posted call runs, not when it is posted: several stops may be queued, or
        // the run may have ended by itself in between.
        if (engine.isRunning())
            engine.stop();
    });
}

// Lists every card found, but succeeds only if at least one can be opened. A list of cards that
// cannot be opened therefore still ends with the message and OpenFailed; a negative verbosity
// drops the message but not the code.
int hx6620cap_capture::scan(const hx6620cap_options &options)
{
    const QList<hx6620_cardSearch::Card> cards = hx6620_cardSearch::run();
    for (const hx6620_cardSearch::Card &c : cards) {
        std::printf("%-36s %d  %s\n", c.resource.toLocal8Bit().constData(), c.number, c.model.toLocal8Bit().constData());
    }
    std::fflush(stdout);
    for (const hx6620_cardSearch::Card &c : cards)
        if (c.openable)
            return hx6620cap_options::Success;
    if (options.verbosity >= 0)
        printError(QStringLiteral("No 6620 card found."));
    return hx6620cap_options::OpenFailed;
}
