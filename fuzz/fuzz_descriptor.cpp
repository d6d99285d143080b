// Descriptor parse and ordering: the input is a list of descriptors, one per line.
// The ordering must be a strict weak ordering on every triple, and a sort given it must only
// ever compare elements of the list.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hx6500fp_descriptor.h"

namespace {

const size_t maxItems = 12;

[[noreturn]] void fail(const char *what, const QString &a, const QString &b, const QString &c = QString())
{
    std::fprintf(stderr, "descriptor ordering: %s\n  a = \"%s\"\n  b = \"%s\"\n  c = \"%s\"\n", what,
                 qPrintable(a), qPrintable(b), qPrintable(c));
    std::abort();
}

void checkParts(const QString &d)
{
    const descriptorParts p = parseDescriptor(d);
    for (QChar c : p.type)
        if (c.unicode() < 'A' || c.unicode() > 'Z')
            fail("type holds a character other than an upper-case letter", d, p.type);
    if (!d.startsWith(p.type, Qt::CaseInsensitive))
        fail("type is not the descriptor's leading letters", d, p.type);
    if (p.type != QLatin1String("TCPIP"))
        for (int o : p.octets)
            if (o != 0)
                fail("address octets outside TCPIP", d, p.type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)).split(QLatin1Char('\n'));
    std::vector<QString> items;
    for (const QString &l : lines) {
        if (items.size() == maxItems)
            break;
        items.push_back(l);
    }
    for (const QString &d : items)
        checkParts(d);

    const size_t n = items.size();
    std::vector<std::vector<char>> less(n, std::vector<char>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            less[i][j] = descriptorLess(items[i], items[j]);
    for (size_t i = 0; i < n; ++i) {
        if (less[i][i])
            fail("not irreflexive", items[i], items[i]);
        for (size_t j = 0; j < n; ++j) {
            if (less[i][j] && less[j][i])
                fail("not asymmetric", items[i], items[j]);
            for (size_t k = 0; k < n; ++k) {
                if (less[i][j] && less[j][k] && !less[i][k])
                    fail("less-than not transitive", items[i], items[j], items[k]);
                const bool eqIJ = !less[i][j] && !less[j][i];
                const bool eqJK = !less[j][k] && !less[k][j];
                const bool eqIK = !less[i][k] && !less[k][i];
                if (eqIJ && eqJK && !eqIK)
                    fail("equivalence not transitive", items[i], items[j], items[k]);
            }
        }
    }

    // Sort indices of many copies, so that the sort runs its full algorithm and a comparison
    // outside the list shows as an index that names no item (or a read past the heap block).
    std::vector<int> order;
    for (int r = 0; r < 4; ++r)
        for (size_t i = 0; i < n; ++i)
            order.push_back(int(i));
    order.shrink_to_fit();
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (a < 0 || size_t(a) >= n || b < 0 || size_t(b) >= n) {
            std::fprintf(stderr, "descriptor ordering: the sort compared outside the list\n");
            std::abort();
        }
        return less[size_t(a)][size_t(b)] != 0;
    });
    for (size_t i = 1; i < order.size(); ++i)
        if (less[size_t(order[i])][size_t(order[i - 1])])
            fail("sorted list out of order", items[size_t(order[i - 1])], items[size_t(order[i])]);
    return 0;
}
