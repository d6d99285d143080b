// What the columns of a CSV record are: the separator and decimal mark, an index column to skip,
// the time column and its unit, the channel and unit of each value column. Made from the header
// (the first line, or the commented line before the first scan) and a row of units below it.
// QtCore only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class hx6620fp_columnLayout
{
public:
    // A field of a line, blanks and one pair of double quotes around it removed.
    struct Field {
        const char *first;
        const char *last;
        QString text() const { return QString::fromUtf8(first, static_cast<int>(last - first)); }
        bool empty() const { return first == last; }
    };

    // The separator of a line: ';', else a tab, else ','; 0 for none.
    static char separatorOf(const char *first, const char *last);
    // Splits [first, last) at sep; an empty field after a last separator is dropped.
    static void split(const char *first, const char *last, char sep, std::vector<Field> &out);
    // A number, ',' read as the decimal mark when decimalComma.
    static bool parseNumber(const Field &f, bool decimalComma, double &out);
    // A first line of exactly the column numbers 0, 1, 2, … (a table without names).
    static bool isColumnNumbers(const std::vector<Field> &fields);
    // A row of units below the header: its time field is a time unit ("s", "[ms]", …).
    static bool isUnitsRow(const std::vector<Field> &fields);

    // From a header (names may be empty: no header) and a row of units (may be empty), for
    // lines of `count` fields separated by sep. False with the fault in *error.
    bool set(char sep, int count, const QStringList &names, const QStringList &units, QString *error);

    char sep = ',';
    bool decimalComma = false;
    // Fields per line, the index column included.
    int count = 0;
    // The first field is an index (pandas) and is skipped.
    bool index = false;
    // Seconds = value / timeDivisor; volts (or the unit) = value / valueDivisor[c].
    double timeDivisor = 1.0;
    std::vector<double> valueDivisor;
    // Channel (0-based) of each value column.
    std::vector<int> channel;
    // The unit the header gives the values ("" when none), with the form of the program's own
    // "chN_<unit>" names kept as written.
    QString unit;

    int values() const { return count - 1 - (index ? 1 : 0); }
    int timeField() const { return index ? 1 : 0; }

private:
    bool setValues(const QStringList &names, const QStringList &units, QString *error);
};
