/*
 * Turns record descriptions into HDF5 attributes and back, and vets a data set before its values
 * are read. On the way out, writeDescription sends most texts through writeValue, which picks an
 * integer, a double or a text attribute; the write helpers all end in writeAttribute. On the way
 * in, readAttributes has HDF5 call attributeText for one attribute after another, which makes
 * texts of them again. Identifiers opened here sit in a Handle, so an early return closes them.
 * Failures come back as false, or as an invalid Handle from the helpers that return one, and the
 * readers put the cause into why.
 */
#include "hx6620fp_hdf5Io.h"

#include "hx6620fp_recordFile.h"

#include <H5PLpublic.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

using Handle = hx6620fp_hdf5Io::Handle;

// A UTF-8 text type of fixed length, padded with zero bytes. Texts of variable length are
// neither written nor read: reading them from a damaged file can overrun a buffer inside
// HDF5 1.10 (its global heap trusts the sizes the file gives).
Handle textType(size_t size)
{
    // HDF5 has no text type of zero length, so an empty text still gets one byte. With null
    // padding a text may fill its whole size and then has no terminator, which is why the readers
    // bound their search for the end. If any setting fails the result is an invalid handle, which
    // the callers test.
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (type.valid() && (H5Tset_size(type.get(), std::max<size_t>(size, 1)) < 0 ||
                         H5Tset_strpad(type.get(), H5T_STR_NULLPAD) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0))
        type.reset();
    return type;
}

// Held as a double because openValues compares it with a product of chunk dimensions that is
// formed in doubles too; such a product cannot wrap round to a small number as an integer could.
const double kMaxChunkValues = double(hx6620fp_recordFile::maxChannels) * hx6620fp_recordFile::maxScans;

// Worded to follow the attribute's name, as attributeText puts it together; readText and readTexts
// share it.
const char *const kVariableText = "is a text of variable length, which is not read";

// Creates the attribute anew each time: H5Acreate2 fails on a name that exists, so an older one is
// deleted first. This also lets the type and shape change between writes. fileType is what the
// file stores and memType what data points to; HDF5 converts between them.
bool writeAttribute(hid_t obj, const QString &name, hid_t fileType, hid_t memType, hid_t space, const void *data)
{
    const QByteArray key = name.toUtf8();
    if (H5Aexists(obj, key.constData()) > 0 && H5Adelete(obj, key.constData()) < 0)
        return false;
    Handle attr(H5Acreate2(obj, key.constData(), fileType, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return attr.valid() && H5Awrite(attr.get(), memType, data) >= 0;
}

// data must point to exactly one element of memType, since a scalar space holds one.
bool writeScalar(hid_t obj, const QString &name, hid_t fileType, hid_t memType, const void *data)
{
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    return space.valid() && writeAttribute(obj, name, fileType, memType, space.get(), data);
}

// The integer a text is written as: digits with an optional '-', in the shortest form.
bool canonicalInteger(const QByteArray &text, qint64 &out)
{
    // from_chars alone would take too much: "007" parses as 7 and "-0" as 0. Printing the value
    // again and comparing keeps such texts out, so that they are stored as text and no character
    // is lost. A number beyond 64 bits fails in from_chars with a range error.
    long long v = 0;
    const char *first = text.constData(), *last = first + text.size();
    const auto res = std::from_chars(first, last, v);
    if (res.ec != std::errc() || res.ptr != last || QByteArray::number(v) != text)
        return false;
    out = v;
    return true;
}

// A finite double whose shortest text (general or fixed) is the text itself.
bool canonicalDouble(const QByteArray &text, double &out)
{
    // Works like canonicalInteger, by printing the parsed value again: "0.25" comes out as "0.25"
    // and counts as a number, while "1.50" comes out as "1.5" and stays a text with its last zero.
    // Infinity and NaN stay texts as well.
    double v = 0.0;
    if (!hx6620fp_recordFile::parseNumber(text.constData(), text.constData() + text.size(), v) || !std::isfinite(v))
        return false;
    // Fixed notation can be long: the largest doubles have 309 digits before the point and the
    // smallest need over 320 places after it. Should the conversion fail even so, only the
    // comparison with formatNumber counts.
    char fixed[400];
    const auto res = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
    if (hx6620fp_recordFile::formatNumber(v) != text &&
        (res.ec != std::errc() || QByteArray(fixed, static_cast<int>(res.ptr - fixed)) != text))
        return false;
    out = v;
    return true;
}

// Reads a text attribute of fixed length and one element.
bool readText(hid_t attr, hid_t type, QString &out, QString &why)
{
    // This test comes before the size, because for a variable-length type HDF5 reports the size of
    // a pointer and would also read a pointer into the buffer.
    if (H5Tis_variable_str(type) != 0) {
        why = QString::fromLatin1(kVariableText);
        return false;
    }
    const size_t size = H5Tget_size(type);
    if (size == 0 || size > static_cast<size_t>(hx6620fp_hdf5Io::maxTextBytes)) {
        why = QStringLiteral("is longer than %1 bytes").arg(hx6620fp_hdf5Io::maxTextBytes);
        return false;
    }
    // In the file's own padding and character set: no conversion.
    Handle mem(H5Tcopy(type), H5Tclose);
    QByteArray buf(static_cast<int>(size) + 1, '\0');
    if (!mem.valid() || H5Aread(attr, mem.get(), buf.data()) < 0) {
        why = hx6620fp_hdf5Io::withMessages(QStringLiteral("cannot be read"));
        return false;
    }
    // A text that fills all its bytes has no zero at the end, so the search stops at size.
    out = QString::fromUtf8(buf.constData(), static_cast<int>(strnlen(buf.constData(), size)));
    return true;
}

// The shortest text of a double; plain decimals in the everyday range (1000000, not 1e+06),
// as the panel writes its numbers.
QString numberText(double v)
{
    // Zero needs its own test because it lies below 1e-4. NaN fails every comparison here and
    // infinity the upper bound, so both go to formatNumber with the very large and very small
    // values. Within the range the fixed form is at most some 25 characters, well inside the
    // buffer.
    const double a = std::fabs(v);
    if (a == 0.0 || (a >= 1e-4 && a < 1e15)) {
        char tmp[64];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed);
        return QString::fromLatin1(tmp, static_cast<int>(res.ptr - tmp));
    }
    return QString::fromLatin1(hx6620fp_recordFile::formatNumber(v));
}

// What readAttributes hands through HDF5 to attributeText. out belongs to the caller of
// readAttributes. why stays empty unless one attribute failed, and readAttributes relies on that
// to tell a bad attribute from an order HDF5 cannot walk in.
struct AttributeWalk {
    QVector<QPair<QString, QString>> *out;
    QString why;
};

// One attribute as a text: strings as they are, numbers in their shortest form. Arrays and
// other kinds are no "key: value" and are passed over.
herr_t attributeText(hid_t obj, const char *name, const H5A_info_t *, void *data)
{
    // The return value steers H5Aiterate2: 0 goes on to the next attribute, a negative one stops
    // the walk and makes it fail. A skipped attribute must therefore return 0, and a failed one
    // must set why before returning -1.
    auto *walk = static_cast<AttributeWalk *>(data);
    const QString key = QString::fromUtf8(name);
    Handle attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
    Handle type(attr.valid() ? H5Aget_type(attr.get()) : H5I_INVALID_HID, H5Tclose);
    Handle space(attr.valid() ? H5Aget_space(attr.get()) : H5I_INVALID_HID, H5Sclose);
    if (!type.valid() || !space.valid()) {
        walk->why = QStringLiteral("attribute %1 %2").arg(key, hx6620fp_hdf5Io::withMessages("cannot be read"));
        return -1;
    }
    // Counts elements, not dimensions, so an array of one element passes just as a scalar does.
    if (H5Sget_simple_extent_npoints(space.get()) != 1)
        return 0;
    QString text;
    switch (H5Tget_class(type.get())) {
    case H5T_STRING: {
        // Texts of variable length are passed over (see textType).
        if (H5Tis_variable_str(type.get()) != 0)
            return 0;
        QString why;
        if (!readText(attr.get(), type.get(), text, why)) {
            walk->why = QStringLiteral("attribute %1 %2").arg(key, why);
            return -1;
        }
        break;
    }
    case H5T_INTEGER: {
        // HDF5 clips a value that does not fit the target type. Read as signed, an unsigned
        // 18446744073709551615 would turn into 9223372036854775807, so each kind is read into a
        // variable of its own.
        const bool isSigned = H5Tget_sign(type.get()) != H5T_SGN_NONE;
        long long s = 0;
        unsigned long long u = 0;
        if (H5Aread(attr.get(), isSigned ? H5T_NATIVE_LLONG : H5T_NATIVE_ULLONG, isSigned ? static_cast<void *>(&s)
                                                                                          : static_cast<void *>(&u)) < 0) {
            walk->why = QStringLiteral("attribute %1 %2").arg(key, hx6620fp_hdf5Io::withMessages("cannot be read"));
            return -1;
        }
        text = isSigned ? QString::number(s) : QString::number(u);
        break;
    }
    case H5T_FLOAT: {
        double v = 0.0;
        if (H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &v) < 0) {
            walk->why = QStringLiteral("attribute %1 %2").arg(key, hx6620fp_hdf5Io::withMessages("cannot be read"));
            return -1;
        }
        text = numberText(v);
        break;
    }
    default:
        return 0;
    }
    walk->out->append({key, text});
    return 0;
}

// Called by H5Ewalk2 for each entry of the error stack, with the list from messages() as data.
// Repeated texts are dropped, so the two that messages() keeps differ from each other. Returning 0
// continues the walk.
herr_t collectMessage(unsigned, const H5E_error2_t *err, void *data)
{
    auto *list = static_cast<QStringList *>(data);
    const QString text = QString::fromUtf8(err->desc ? err->desc : "").trimmed();
    if (!text.isEmpty() && !list->contains(text))
        list->append(text);
    return 0;
}

// Attributes kept in the root's header before they move to storage of their own.
const unsigned kCompactAttributes = 256;

} // namespace

// The identifier held so far is closed before the new one is taken over, and other is emptied so
// that only one of the two closes it. Without the test for self-assignment, reset() would close
// the very identifier to be kept.
Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        reset();
        id = other.id;
        closer = other.closer;
        other.id = H5I_INVALID_HID;
    }
    return *this;
}

bool Handle::reset()
{
    // The identifier is forgotten even when closing fails, so it is never closed twice. An empty
    // handle reports true. The destructor drops the result, so whoever needs to know whether a
    // close succeeded must call this before the handle goes.
    bool ok = true;
    if (id >= 0 && closer)
        ok = closer(id) >= 0;
    id = H5I_INVALID_HID;
    return ok;
}

void hx6620fp_hdf5Io::quiet()
{
    // Only the printing stops. HDF5 goes on recording its errors, and messages() reads them from
    // the stack.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // Unlike the two calls around it, which concern the calling thread, this holds for the whole
    // process.
    H5PLset_loading_state(0);
    H5Eclear2(H5E_DEFAULT);
}

QString hx6620fp_hdf5Io::messages()
{
    // The walk goes from the innermost error to the outermost and does not clear the stack, so
    // asking twice gives the same answer. Three different texts a, b and c become "a; b".
    QStringList list;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, collectMessage, &list);
    // The innermost says what was wrong, the next one what it stopped.
    while (list.size() > 2)
        list.removeLast();
    return list.join(QStringLiteral("; "));
}

QString hx6620fp_hdf5Io::withMessages(const QString &what)
{
    const QString said = messages();
    return said.isEmpty() ? what : QStringLiteral("%1 (HDF5: %2)").arg(what, said);
}

bool hx6620fp_hdf5Io::writeText(hid_t obj, const QString &name, const QString &text)
{
    // The size is counted in UTF-8 bytes, not characters: a degree sign takes two. An empty text
    // is written as a single zero byte to match the one-byte type, and reads back as empty.
    const QByteArray utf8 = text.toUtf8();
    Handle type = textType(static_cast<size_t>(utf8.size()));
    const QByteArray data = utf8.isEmpty() ? QByteArray(1, '\0') : utf8;
    return type.valid() && writeScalar(obj, name, type.get(), type.get(), data.constData());
}

bool hx6620fp_hdf5Io::writeTexts(hid_t obj, const QString &name, const QStringList &texts)
{
    // All elements of a text array share one width, that of the longest in bytes. For "ch1" and
    // "ch10" the width is 4 and the block 8 bytes long; "ch1" starts at 0 and is followed by one
    // zero byte, "ch10" starts at 4 and fills its place.
    size_t width = 1;
    for (const QString &t : texts)
        width = std::max(width, static_cast<size_t>(t.toUtf8().size()));
    std::vector<char> data(width * static_cast<size_t>(texts.size()), '\0');
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray utf8 = texts[i].toUtf8();
        std::memcpy(data.data() + static_cast<size_t>(i) * width, utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    Handle type = textType(width);
    const hsize_t n = static_cast<hsize_t>(texts.size());
    Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    return type.valid() && space.valid() && writeAttribute(obj, name, type.get(), type.get(), space.get(), data.data());
}

bool hx6620fp_hdf5Io::writeDouble(hid_t obj, const QString &name, double value)
{
    // The stored type is fixed as little-endian, so the file does not depend on the machine that
    // writes it; the same holds for writeInteger.
    return writeScalar(obj, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
}

bool hx6620fp_hdf5Io::writeInteger(hid_t obj, const QString &name, qint64 value)
{
    const long long v = value;
    return writeScalar(obj, name, H5T_STD_I64LE, H5T_NATIVE_LLONG, &v);
}

bool hx6620fp_hdf5Io::writeValue(hid_t obj, const QString &name, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    qint64 i = 0;
    double d = 0.0;
    // Integers come first because a plain "5" is also the shortest text of a double and would
    // otherwise be stored as floating point. So "5" becomes an integer, "0.25" a double, and "007"
    // or "1.50" a text.
    if (canonicalInteger(utf8, i))
        return writeInteger(obj, name, i);
    if (canonicalDouble(utf8, d))
        return writeDouble(obj, name, d);
    return writeText(obj, name, text);
}

bool hx6620fp_hdf5Io::readAttributes(hid_t obj, QVector<QPair<QString, QString>> &out, QString &why)
{
    // Only the number of attributes is asked for; the other fields of info are not to be relied
    // on.
    H5O_info_t info;
    if (H5Oget_info2(obj, &info, H5O_INFO_NUM_ATTRS) < 0) {
        why = withMessages(QStringLiteral("its attributes cannot be read"));
        return false;
    }
    // Checked before the walk, so that out cannot grow without limit.
    if (info.num_attrs > static_cast<hsize_t>(maxAttributes)) {
        why = QStringLiteral("more than %1 attributes").arg(maxAttributes);
        return false;
    }
    AttributeWalk walk{&out, QString()};
    out.clear();
    hsize_t at = 0;
    // Creation order where it is kept; otherwise the order of the names.
    if (H5Aiterate2(obj, H5_INDEX_CRT_ORDER, H5_ITER_INC, &at, attributeText, &walk) >= 0)
        return true;
    // A reason set by attributeText means that one attribute is at fault, and a walk in another
    // order would meet it again. Only a failure without a reason is worth the second try.
    if (!walk.why.isEmpty()) {
        why = walk.why;
        return false;
    }
    // The first walk may have stopped midway. The list and the position start over, or attributes
    // would be doubled or passed over, and the stack is cleared so that a message speaks of the
    // second walk only.
    out.clear();
    at = 0;
    H5Eclear2(H5E_DEFAULT);
    if (H5Aiterate2(obj, H5_INDEX_NAME, H5_ITER_INC, &at, attributeText, &walk) >= 0)
        return true;
    why = walk.why.isEmpty() ? withMessages(QStringLiteral("its attributes cannot be read")) : walk.why;
    return false;
}

bool hx6620fp_hdf5Io::readTexts(hid_t obj, const char *name, QStringList &out, QString &why)
{
    out.clear();
    // An absent attribute returns false and leaves why as it was. A caller that passes an empty
    // why can thus tell absence from a failed read.
    if (H5Aexists(obj, name) <= 0)
        return false;
    Handle attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
    Handle type(attr.valid() ? H5Aget_type(attr.get()) : H5I_INVALID_HID, H5Tclose);
    Handle space(attr.valid() ? H5Aget_space(attr.get()) : H5I_INVALID_HID, H5Sclose);
    if (!type.valid() || !space.valid()) {
        why = withMessages(QStringLiteral("cannot be read"));
        return false;
    }
    const hssize_t n = H5Sget_simple_extent_npoints(space.get());
    if (H5Tget_class(type.get()) != H5T_STRING || n < 1 || n > 64) {
        why = QStringLiteral("is not a short list of texts");
        return false;
    }
    if (H5Tis_variable_str(type.get()) != 0) {
        why = QString::fromLatin1(kVariableText);
        return false;
    }
    const size_t size = H5Tget_size(type.get());
    if (size == 0 || size > static_cast<size_t>(maxTextBytes)) {
        why = QStringLiteral("is longer than %1 bytes").arg(maxTextBytes);
        return false;
    }
    Handle mem(H5Tcopy(type.get()), H5Tclose);
    // One block for all the texts, element i starting at i * size. The limits checked above keep
    // it to 64 * 4096 = 262144 bytes and the one spare.
    std::vector<char> buf(static_cast<size_t>(n) * size + 1, '\0');
    if (!mem.valid() || H5Aread(attr.get(), mem.get(), buf.data()) < 0) {
        why = withMessages(QStringLiteral("cannot be read"));
        return false;
    }
    for (hssize_t i = 0; i < n; ++i) {
        const char *text = buf.data() + static_cast<size_t>(i) * size;
        out << QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
    }
    return true;
}

bool hx6620fp_hdf5Io::openValues(hid_t file, const char *name, Handle &set, std::vector<hsize_t> &dims, QString &why)
{
    // Only a data set of this file: a soft or external link could lead to any other file.
    H5L_info_t link;
    if (H5Lexists(file, name, H5P_DEFAULT) <= 0 || H5Lget_info(file, name, &link, H5P_DEFAULT) < 0) {
        why = QStringLiteral("is missing");
        return false;
    }
    if (link.type != H5L_TYPE_HARD) {
        why = QStringLiteral("is a link to elsewhere, not a data set");
        return false;
    }
    // This call and H5Dopen2 follow links, so the kind of link has to be settled before either
    // runs.
    H5O_info_t info;
    if (H5Oget_info_by_name2(file, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0 || info.type != H5O_TYPE_DATASET) {
        why = withMessages(QStringLiteral("is not a data set"));
        return false;
    }
    // The caller's handle is filled before the remaining checks are done. After a false return it
    // may hold an open data set; only true makes set and dims fit for use.
    set = Handle(H5Dopen2(file, name, H5P_DEFAULT), H5Dclose);
    Handle type(set.valid() ? H5Dget_type(set.get()) : H5I_INVALID_HID, H5Tclose);
    Handle space(set.valid() ? H5Dget_space(set.get()) : H5I_INVALID_HID, H5Sclose);
    Handle dcpl(set.valid() ? H5Dget_create_plist(set.get()) : H5I_INVALID_HID, H5Pclose);
    if (!type.valid() || !space.valid() || !dcpl.valid()) {
        why = withMessages(QStringLiteral("cannot be opened"));
        return false;
    }
    const size_t typeSize = H5Tget_size(type.get());
    if (H5Tget_class(type.get()) != H5T_FLOAT || typeSize == 0 || typeSize > 16) {
        why = QStringLiteral("does not hold floating-point numbers");
        return false;
    }
    // A virtual data set, the layout not listed here, draws its values from other data sets,
    // possibly in other files. A contiguous one can still name external raw files, hence the
    // second test.
    const H5D_layout_t layout = H5Pget_layout(dcpl.get());
    if ((layout != H5D_CONTIGUOUS && layout != H5D_CHUNKED && layout != H5D_COMPACT) ||
        H5Pget_external_count(dcpl.get()) != 0) {
        why = QStringLiteral("keeps its values outside this file");
        return false;
    }
    // A chunk is read whole: no larger than the largest record.
    hsize_t chunk[8] = {};
    const int chunkRank = layout == H5D_CHUNKED ? H5Pget_chunk(dcpl.get(), 8, chunk) : 0;
    double chunkValues = 1.0;
    for (int i = 0; i < chunkRank; ++i)
        chunkValues *= static_cast<double>(chunk[i]);
    if (chunkRank < 0 || chunkValues > kMaxChunkValues) {
        why = QStringLiteral("is stored in pieces larger than a record");
        return false;
    }
    const int rank = H5Sget_simple_extent_ndims(space.get());
    if (rank < 0 || rank > 8) {
        why = withMessages(QStringLiteral("has no usable shape"));
        return false;
    }
    // A scalar has rank 0 and leaves dims empty. Which rank and lengths make sense for the data
    // set is for the caller to decide from dims.
    dims.assign(static_cast<size_t>(rank), 0);
    if (rank > 0 && H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0) {
        why = withMessages(QStringLiteral("has no usable shape"));
        return false;
    }
    return true;
}

bool hx6620fp_hdf5Io::readDoubles(hid_t set, hid_t fileSpace, hid_t memSpace, double *out)
{
    // Both spaces must select the same number of values, or H5Dread fails. Stored floats of
    // another size or byte order are converted on the way.
    return H5Dread(set, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, out) >= 0;
}

long long hx6620fp_hdf5Io::firstNonFinite(const double *first, size_t n)
{
    // Blocks checked without a branch per value (all exponent bits set: infinite or NaN); only a
    // block that has one is searched.
    const size_t block = 1024;
    // The last block may be short: 2500 values are checked as 0 to 1023, 1024 to 2047 and 2048 to
    // 2499. With n = 0 the loop does not run and the result is -1.
    for (size_t at = 0; at < n; at += block) {
        const size_t end = std::min(n, at + block);
        uint64_t bad = 0;
        for (size_t i = at; i < end; ++i) {
            uint64_t bits;
            // Copying the bytes is the defined way to look at a double's bits; a cast pointer
            // would break the aliasing rules. 1.0 has the bits 0x3ff0000000000000 and passes,
            // infinity has 0x7ff0000000000000, and a NaN adds fraction bits that the mask removes.
            std::memcpy(&bits, first + i, sizeof bits);
            bad |= static_cast<uint64_t>((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull);
        }
        if (bad)
            for (size_t i = at; i < end; ++i)
                if (!std::isfinite(first[i]))
                    return static_cast<long long>(i);
    }
    return -1;
}

// sampling_rate_Hz is missing from the list on purpose of use: writeDescription takes it from the
// meta lines when they have it, so it stays part of the description. The comparison is exact,
// including case.
bool hx6620fp_hdf5Io::isOwnKey(const QString &key)
{
    static const char *const own[] = {"scans", "unit", "unit_offset_V", "unit_multiplier", "start_time"};
    for (const char *k : own)
        if (key == QLatin1String(k))
            return true;
    return false;
}

bool hx6620fp_hdf5Io::writeDescription(hid_t root, hid_t values, const hx6620fp_recordFile::Record &record, bool run,
                                       QString &why)
{
    const QString rateKey = QStringLiteral("sampling_rate_Hz");
    QStringList written;
    bool ok = true;
    for (const auto &kv : record.meta) {
        const QString &key = kv.first;
        // Keys the writer owns are set further down from the record's fields, not from its texts.
        // Of a repeated key the first value wins; without this test writeAttribute would replace
        // it with the later one. In a run the date would describe one record only.
        if (key.isEmpty() || isOwnKey(key) || written.contains(key) || (run && key == QLatin1String("date")))
            continue;
        written << key;
        double rate = 0.0;
        const QByteArray text = kv.second.toUtf8();
        // The rate is stored as a double even when its text is a whole number: "1000000" would
        // become an integer through writeValue. A text that is no finite number is still kept, as
        // writeValue sees fit.
        if (key == rateKey && hx6620fp_recordFile::parseNumber(text.constData(), text.constData() + text.size(), rate) &&
            std::isfinite(rate))
            ok = ok && writeDouble(root, key, rate);
        else
            ok = ok && writeValue(root, key, kv.second);
        if (!ok) {
            why = withMessages(QStringLiteral("the attribute %1 cannot be written").arg(key));
            return false;
        }
    }
    // Steps in only when the meta lines had no rate; a rate of zero, below zero or NaN is left
    // out.
    if (!written.contains(rateKey) && record.sampleRate > 0.0)
        ok = ok && writeDouble(root, rateKey, record.sampleRate);
    ok = ok && writeInteger(root, QStringLiteral("scans"), record.scans());
    const QString unit = record.customUnit ? record.unit : QStringLiteral("V");
    // The unit goes on both objects, so that the data set can be understood without the root.
    for (hid_t obj : {root, values}) {
        ok = ok && writeText(obj, QStringLiteral("unit"), unit);
        if (record.customUnit)
            ok = ok && writeDouble(obj, QStringLiteral("unit_offset_V"), record.unitOffset) &&
                 writeDouble(obj, QStringLiteral("unit_multiplier"), record.unitMult);
    }
    if (!run) {
        // Parsed only as a test: a valid date is written with its text unchanged. For a run,
        // hx6620fp_hdf5Run::open() writes start_time from the time it is given.
        const QDateTime date = QDateTime::fromString(record.metaValue(QStringLiteral("date")), Qt::ISODate);
        if (date.isValid())
            ok = ok && writeText(root, QStringLiteral("start_time"), record.metaValue(QStringLiteral("date")));
    }
    QStringList names;
    // Bit c stands for channel c + 1, and the names come in rising order: pattern 5, binary 101,
    // gives "ch1" and "ch3".
    for (int c = 0; c < hx6620fp_recordFile::maxChannels; ++c)
        if (record.chanPattern & (1 << c))
            names << QStringLiteral("ch%1").arg(c + 1);
    ok = ok && writeTexts(values, QStringLiteral("channel_names"), names);
    if (!ok)
        why = withMessages(QStringLiteral("the description cannot be written"));
    return ok;
}

hx6620fp_hdf5Io::Handle hx6620fp_hdf5Io::fileCreation()
{
    // These settings reach the root group only; data sets take theirs from setCreation(). Up to
    // 256 attributes stay in the header, the next one moves them all out, and they return once
    // fewer than 255 are left.
    Handle fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
    // The attributes of a record stay in the root's header (no index of their own): small files.
    if (fcpl.valid() && (H5Pset_attr_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED) < 0 ||
                         H5Pset_attr_phase_change(fcpl.get(), kCompactAttributes, kCompactAttributes - 1) < 0 ||
                         H5Pset_obj_track_times(fcpl.get(), 0) < 0))
        fcpl.reset();
    return fcpl;
}

hx6620fp_hdf5Io::Handle hx6620fp_hdf5Io::setCreation()
{
    // A base list to which callers may add: extendable() in the run writer sets chunks and a fill
    // value on it.
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (dcpl.valid() && H5Pset_obj_track_times(dcpl.get(), 0) < 0)
        dcpl.reset();
    return dcpl;
}
