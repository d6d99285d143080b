// The capture tool's command line: where to capture from, what, how many records, where to.
// Every value is checked here, before any card is opened; the first bad one gives one line
// naming the option and what it accepts, and status 2.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

class hx6620cap_options
{
public:
    enum Outcome { Run, Scan, Help, Version, Error };
    // arguments as QCoreApplication::arguments() gives them (the program first). Help needs a
    // QCoreApplication.
    Outcome parse(const QStringList &arguments);

    // Exit statuses of the program.
    enum Status {
        Success = 0,
        WriteFailed = 1,     // a record file could not be written
        UsageError = 2,      // bad option, option value or --like file
        OpenFailed = 3,      // the card could not be opened, or --scan found none
        CardFailed = 4,      // a driver call failed
        ServeFailed = 5,     // --serve could not listen on its port
        Interrupted = 130,   // SIGINT; SIGTERM gives 143
    };

    // Where.
    enum Source { FromRecord, Demo, Card };
    Source source = FromRecord;  // FromRecord: the resource and card the --like record names
    QString resource;
    int card = 1;
    QString systemFile;          // absolute; empty when not given

    // What. Unset fields keep the --like record's setting, or the card's default.
    struct Channel {
        std::optional<int> source;       // 0 differential, 1 single-ended, 2 volt ref, 3 ground
        std::optional<int> coupling;     // 0 DC, 1 AC
        std::optional<int> gain;         // checked against the card's gain set once it is open
        std::optional<double> offset;    // volts
        std::optional<int> termination;  // 0 50 ohm, 1 1 Mohm
    };
    std::optional<int> channelPattern;   // bit i: channel i+1
    Channel channels[4];
    std::optional<int> scans;
    std::optional<int> decimation;
    std::optional<int> clock;            // 0 internal, 1 external
    std::optional<int> synch;            // 0 internal, 1 external
    std::optional<int> trigger;          // 0 none, 1 external high, 2 external low, 3 motherboard
    std::optional<int> start;            // 0 immediately, 1 by trigger
    QString likeFile;

    // How many.
    enum Amount { Count, Duration, Continuous };
    Amount amount = Count;
    int count = 1;
    double duration = 0.0;               // seconds

    // Where to.
    QString output;                      // empty: no files; "-": standard output
    // Csv: a file per record. Hdf5: one record as an HDF5 file, several into one run file.
    enum Format { Csv, Hdf5 };
    Format format = Csv;                 // --format, or Hdf5 for an output named *.h5 / *.hdf5
    enum Measure { NoMeasure, Table, Json };
    Measure measure = NoMeasure;
    int verbosity = 0;                   // -1 quiet, 0 normal, 1 verbose

    // --serve: answers SCPI clients on serveAddress:servePort instead of taking records.
    bool serve = false;
    QHostAddress serveAddress;
    quint16 servePort = 0;

    // Several records go to a folder (or in HDF5 into one run file), one to a file.
    bool severalRecords() const { return amount != Count || count > 1; }
    // The name ends in .h5 or .hdf5 (any case).
    static bool hdf5Name(const QString &path);

    QString text;                        // Help/Version: for standard output; Error: for standard error
    int exitStatus = 0;

    static const char *const programName;  // "korvid6620-capture"
    static const char *const title;        // "Korvid 6620 Capture"
    static QString version();

    // Lines of the help that list the exit statuses (also in the manual page).
    static QString statusHelp();

private:
    // What is wrong with the options given together (names as in the help), or an empty text.
    QString checkCombination(const QStringList &given);
};
