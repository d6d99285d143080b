// The remembered-address file: arbitrary INI content loaded, stored and loaded again. No
// crash, every index within its box, and the second load shows what the first showed.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzApp.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6620_fc.h"

namespace {

hx6620_fc *fc = nullptr;

struct Shown {
    QStringList current;
    QList<QStringList> items;
    QList<int> numbers;
    int count = -1;
    bool operator==(const Shown &o) const
    {
        return current == o.current && items == o.items && numbers == o.numbers && count == o.count;
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "remembered file: %s\n", what);
    std::abort();
}

Shown load(hx6500fp_fcEnterAddress &d)
{
    d.loadAddresses();
    Shown s;
    s.count = d.countBox->currentIndex();
    if (s.count < 0 || s.count >= d.countBox->count())
        fail("count index outside its box");
    for (hx6500fp_fcEnterAddressFc *row : d.rows) {
        if (!row)
            continue;
        const int n = row->fcNumberBox->currentIndex();
        if (n < 0 || n >= row->fcNumberBox->count())
            fail("card number index outside its box");
        s.numbers << n;
        s.current << row->descriptorBox->currentText();
        QStringList items;
        for (int i = 0; i < row->descriptorBox->count(); ++i)
            items << row->descriptorBox->itemText(i);
        // Stored once, the history holds each text once.
        items.removeDuplicates();
        s.items << items;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzApp::start(argc, argv);
    fc = new hx6620_fc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fresh file name each time: QSettings caches files by name within the process.
    static unsigned serial = 0;
    const QString path = QDir(QString::fromLocal8Bit(FuzzApp::scratchDir()))
                             .filePath(QStringLiteral("remembered%1.ini").arg(++serial));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            fail("cannot write the scratch file");
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        hx6500fp_fcEnterAddress dialog(fc);
        dialog.iniPath = path;
        const Shown first = load(dialog);
        QStringList descriptors;
        QList<int> numbers;
        dialog.getAddresses(descriptors, numbers);
        // The rows in use are those the count names, of the rows this panel has (one for a
        // single-card panel, whose count box is hidden).
        if (descriptors.size() != numbers.size() || descriptors.size() != std::min(first.count + 1, first.numbers.size()))
            fail("stored rows differ from the rows in use");
        hx6500fp_fcEnterAddress again(fc);
        again.iniPath = path;
        const Shown second = load(again);
        if (!(second == first))
            fail("second load differs from the first");
    }
    QFile::remove(path);
    return 0;
}
