// What the HDF5 record files share: owned identifiers, HDF5's messages carried into ours,
// attributes as "key: value" texts, and the checks a data set passes before it is read.
#pragma once

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <hdf5.h>
#include <vector>

#include "hx6620fp_recordFile.h"

class hx6620fp_hdf5Io
{
public:
    // An identifier closed by its own close function when it goes.
    class Handle
    {
    public:
        using Closer = herr_t (*)(hid_t);
        Handle() = default;
        Handle(hid_t id, Closer closer) : id(id), closer(closer) {}
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        Handle(Handle &&other) noexcept : id(other.id), closer(other.closer) { other.id = H5I_INVALID_HID; }
        Handle &operator=(Handle &&other) noexcept;
        ~Handle() { reset(); }
        hid_t get() const { return id; }
        bool valid() const { return id >= 0; }
        // Closes now; false when the close failed (for a file: what was not yet written).
        bool reset();

    private:
        hid_t id = H5I_INVALID_HID;
        Closer closer = nullptr;
    };

    // Longest text attribute and most attributes read from one object; more is refused.
    static constexpr int maxTextBytes = 4096;
    static constexpr int maxAttributes = 4096;

    // Stops HDF5 printing its error stack on this thread (each thread has its own), turns off the
    // loading of filter plug-ins a file could name, and clears the stack.
    static void quiet();
    // HDF5's own words for the last failure on this thread ("" when it said nothing).
    static QString messages();
    // "what: HDF5's words" or just what.
    static QString withMessages(const QString &what);

    static bool writeText(hid_t obj, const QString &name, const QString &text);
    static bool writeTexts(hid_t obj, const QString &name, const QStringList &texts);
    static bool writeDouble(hid_t obj, const QString &name, double value);
    static bool writeInteger(hid_t obj, const QString &name, qint64 value);
    // A text as a number attribute when it is one (an integer, or a finite double), else as text.
    static bool writeValue(hid_t obj, const QString &name, const QString &text);

    // Every scalar attribute of obj as a text, in creation order where the file keeps it. False
    // with why set for an attribute that cannot be read or is too long.
    static bool readAttributes(hid_t obj, QVector<QPair<QString, QString>> &out, QString &why);
    // A list of texts (or one text) attribute; false when absent or not texts.
    static bool readTexts(hid_t obj, const char *name, QStringList &out, QString &why);

    // Keys the writer writes itself; the reader keeps every other attribute as description.
    static bool isOwnKey(const QString &key);
    // The description of a record: its "key: value" lines on root (for a run without the date of
    // its first record), and the unit and channel names on the data set of its values.
    static bool writeDescription(hid_t root, hid_t values, const hx6620fp_recordFile::Record &record, bool run,
                                 QString &why);
    // A file creation list that keeps the order of the root's attributes, and a data set creation
    // list without time stamps (the same record gives the same bytes).
    static Handle fileCreation();
    static Handle setCreation();

    // Opens data set name of file as float values stored in the file itself, with its extent in
    // dims. False with why set: missing, not a data set, not floating point, stored elsewhere.
    static bool openValues(hid_t file, const char *name, Handle &set, std::vector<hsize_t> &dims, QString &why);
    // Reads what the selection of set holds as doubles into out (room for every one).
    static bool readDoubles(hid_t set, hid_t fileSpace, hid_t memSpace, double *out);
    // The first value in [first, first + n) that is not finite, or -1.
    static long long firstNonFinite(const double *first, size_t n);
};
