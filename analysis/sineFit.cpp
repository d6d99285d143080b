#include "sineFit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

const double kTwoPi = 6.283185307179586476925;

// Calls f(j, tau, cos, sin) for tau = tau0 + j * dtau, j = 0 .. count-1, the cosine and sine of
// theta * tau by rotation, started afresh every 256 samples to keep the rounding small.
template <class F>
void eachPhase(size_t count, double tau0, double dtau, double theta, F f)
{
    const std::complex<double> step = std::polar(1.0, theta * dtau);
    std::complex<double> z;
    for (size_t j = 0; j < count; ++j) {
        const double tau = tau0 + dtau * static_cast<double>(j);
        if (j % 256 == 0)
            z = std::polar(1.0, theta * tau);
        f(j, tau, z.real(), z.imag());
        z *= step;
    }
}

// Solves the m x m system a * p = b (m <= 4) by elimination with partial pivoting.
bool solve(double a[4][4], double b[4], int m, double p[4])
{
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (!(std::fabs(a[pivot][col]) > 0.0))
            return false;
        if (pivot != col) {
            std::swap(a[pivot], a[col]);
            std::swap(b[pivot], b[col]);
        }
        for (int r = col + 1; r < m; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < m; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    for (int r = m - 1; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < m; ++c)
            s -= a[r][c] * p[c];
        p[r] = s / a[r][r];
        if (!std::isfinite(p[r]))
            return false;
    }
    return true;
}

// Samples y[j] at times tau0 + j * dtau (in records), less their mean.
struct Series {
    const double *y;
    size_t count;
    double tau0;
    double dtau;
    double mean;
};

struct Linear {
    bool ok = false;
    double a = 0.0, b = 0.0, c = 0.0;  // y - mean ~ a cos + b sin + c
    double residual = 0.0;             // sum of squares left
};

// The three-parameter fit at theta (radians per record).
Linear fitLinear(const Series &s, double theta)
{
    double m[4][4] = {}, r[4] = {}, yy = 0.0;
    eachPhase(s.count, s.tau0, s.dtau, theta, [&](size_t j, double, double c, double sn) {
        const double y = s.y[j] - s.mean;
        m[0][0] += c * c;
        m[0][1] += c * sn;
        m[0][2] += c;
        m[1][1] += sn * sn;
        m[1][2] += sn;
        r[0] += y * c;
        r[1] += y * sn;
        r[2] += y;
        yy += y * y;
    });
    m[1][0] = m[0][1];
    m[2][0] = m[0][2];
    m[2][1] = m[1][2];
    m[2][2] = static_cast<double>(s.count);
    const double rhs[3] = {r[0], r[1], r[2]};
    double p[4] = {};
    Linear out;
    out.ok = solve(m, r, 3, p);
    out.a = p[0];
    out.b = p[1];
    out.c = p[2];
    out.residual = std::max(0.0, yy - (p[0] * rhs[0] + p[1] * rhs[1] + p[2] * rhs[2]));
    return out;
}

double meanOf(const double *x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i];
    return n ? sum / static_cast<double>(n) : 0.0;
}

Series seriesOf(const double *x, size_t n)
{
    const double dn = static_cast<double>(n);
    return Series{x, n, -(dn - 1.0) / (2.0 * dn), 1.0 / dn, meanOf(x, n)};
}

// The fit's figures from the linear parameters at theta.
sineFit figures(const double *x, size_t n, const Series &s, double theta, const Linear &l)
{
    sineFit f;
    f.valid = l.ok;
    f.cycles = theta / kTwoPi;
    f.amplitude = std::hypot(l.a, l.b);
    f.offset = s.mean + l.c;
    // a cos(theta tau) + b sin(theta tau) = A cos(theta tau - psi); tau = i / n + tau0.
    double phi = theta * s.tau0 - std::atan2(l.b, l.a);
    phi = std::remainder(phi, kTwoPi);
    f.phase = phi <= -kTwoPi / 2.0 ? phi + kTwoPi : phi;
    double sq = 0.0;
    eachPhase(n, s.tau0, s.dtau, theta, [&](size_t j, double, double c, double sn) {
        const double e = x[j] - s.mean - (l.a * c + l.b * sn + l.c);
        sq += e * e;
    });
    f.residualPower = n ? sq / static_cast<double>(n) : 0.0;
    return f;
}

} // namespace

sineFit sineFit::threeParameter(const double *x, size_t n, double cycles)
{
    if (!x || n < 3)
        return sineFit();
    const Series s = seriesOf(x, n);
    const double theta = kTwoPi * cycles;
    return figures(x, n, s, theta, fitLinear(s, theta));
}

sineFit sineFit::fourParameter(const double *x, size_t n, double startCycles)
{
    if (!x || n < 5)
        return sineFit();
    const Series s = seriesOf(x, n);
    double theta = kTwoPi * startCycles;
    Linear cur = fitLinear(s, theta);
    if (!cur.ok)
        return sineFit();
    double scale = 0.0;
    for (size_t i = 0; i < n; ++i)
        scale += (x[i] - s.mean) * (x[i] - s.mean);
    bool converged = false;
    int it = 0;
    for (; it < 50 && !converged; ++it) {
        // Linearised in theta: the fourth column is the sine's derivative by theta.
        double m[4][4] = {}, r[4] = {};
        eachPhase(n, s.tau0, s.dtau, theta, [&](size_t j, double tau, double c, double sn) {
            const double col[4] = {c, sn, 1.0, tau * (cur.b * c - cur.a * sn)};
            const double y = x[j] - s.mean;
            for (int p = 0; p < 4; ++p) {
                for (int q = p; q < 4; ++q)
                    m[p][q] += col[p] * col[q];
                r[p] += y * col[p];
            }
        });
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < p; ++q)
                m[p][q] = m[q][p];
        double step[4] = {};
        if (!solve(m, r, 4, step))
            break;
        // Halve the step until the residual does not grow; a step of no gain ends the fit.
        double lambda = 1.0;
        bool taken = false;
        for (int tries = 0; tries < 30 && !taken; ++tries, lambda /= 2.0) {
            const Linear next = fitLinear(s, theta + lambda * step[3]);
            if (next.ok && next.residual <= cur.residual + 1e-15 * scale) {
                taken = true;
                theta += lambda * step[3];
                cur = next;
            }
        }
        // Past a step this small the next would be of its square.
        converged = !taken || std::fabs(lambda * 2.0 * step[3]) <= 1e-5;
    }
    sineFit f = figures(x, n, s, std::fabs(theta), theta < 0.0 ? Linear{cur.ok, cur.a, -cur.b, cur.c, 0.0} : cur);
    f.valid = f.valid && converged;
    f.iterations = it;
    return f;
}

double sineFit::coarseSearch(const double *x, size_t n, double lo, double hi)
{
    if (!x || n < 3 || !(hi > lo))
        return lo;
    // Block means: a tone of a few cycles per record keeps its shape in 2048 of them.
    const size_t block = std::max<size_t>(1, n / 2048);
    const size_t count = n / block;
    std::vector<double> y(count);
    for (size_t j = 0; j < count; ++j)
        y[j] = meanOf(x + j * block, block);
    const double dn = static_cast<double>(n), db = static_cast<double>(block);
    const Series s{y.data(), count, (db - 1.0) / (2.0 * dn) - (dn - 1.0) / (2.0 * dn), db / dn, meanOf(y.data(), count)};
    double best = lo, least = -1.0;
    const int steps = static_cast<int>(std::ceil((hi - lo) * 20.0));
    for (int k = 0; k <= steps; ++k) {
        const double f = std::min(hi, lo + k / 20.0);
        const Linear l = fitLinear(s, kTwoPi * f);
        if (l.ok && (least < 0.0 || l.residual < least)) {
            least = l.residual;
            best = f;
        }
    }
    return best;
}
