// Driver of the weighted matching group: argument checks, the input check of
// the row indices, the costs of each criterion, the kernel call, the JOB 5
// scaling and the messages and dumps on numbered output streams.
//
// Streams: a negative number writes nothing, 0 is standard error and every
// other number standard output (6 is the default).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "reorder/mc21.h"
#include "reorder/mc64.h"

using Int = std::int64_t;

// Errors and warnings go to stream 6 and the dump is off. The zero in ctrl[3] switches the check
// of the row indices on.
extern "C" void mc64id_(Int *ctrl) {
    ctrl[0] = 6;
    ctrl[1] = 6;
    ctrl[2] = -1;
    for (int k = 3; k < 10; ++k) ctrl[k] = 0;
}

// Only the first letter counts, and a null pointer or another letter gives 0. 'T' is the smallest
// positive normal double, not the most negative value.
extern "C" double fd15ad_(const char *letter) {
    switch (letter ? letter[0] : '\0') {
        case 'E': return std::numeric_limits<double>::epsilon();
        case 'T': return std::numeric_limits<double>::min();
        case 'H': return std::numeric_limits<double>::max();
        case 'R': return 2.0;
        default: return 0.0;
    }
}

namespace {

std::FILE *stream(Int unit) { return unit < 0 ? nullptr : unit == 0 ? stderr : stdout; }

// Integer right-aligned in a field of w; asterisks when it does not fit.
std::string ifield(Int v, int w) {
    std::string s = std::to_string(v);
    // The sign takes a place too: -4 fills a field of 2, while 123 becomes two asterisks.
    if (static_cast<int>(s.size()) > w) return std::string(w, '*');
    return std::string(w - s.size(), ' ') + s;
}

// Exponent form with 4 decimals and the letter D in a field of 14
// (a three-digit exponent drops the letter, as fixed-format output does).
std::string dfield(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4E", v);
    std::string s = buf;
    const auto e = s.find('E');
    // Infinities and NaN print without an exponent and keep their text.
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        const char sign = ex[0];
        std::string digits = ex.substr(1);
        // 1234.5 becomes 1.2345D+03, and 1e-120 becomes 1.0000-120.
        s = digits.size() > 2 ? mant + sign + digits : mant + "D" + sign + digits;
    }
    if (s.size() > 14) return std::string(14, '*');
    return std::string(14 - s.size(), ' ') + s;
}

// Fixed-point form with 3 decimals in a field of 11.
std::string ffield(double v) {
    char buf[64];
    // A huge value is cut off at the buffer size, but what remains is still longer than 11
    // characters and turns into asterisks.
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    if (s.size() > 11) return std::string(11, '*');
    return std::string(11 - s.size(), ' ') + s;
}

// label, then the items, perline per line; continuation lines begin with
// 14 blanks.
template <class F>
void list_lines(std::FILE *f, const char *label, Int count, int perline, F item) {
    std::string line = label;
    if (count == 0) {
        std::fprintf(f, "%s\n", line.c_str());
        return;
    }
    for (Int k = 0; k < count; ++k) {
        // The line is written out before item k is added, so 10 items at 8 per line give lines of
        // 8 and 2, and a full last line leaves no blank one behind.
        if (k > 0 && k % perline == 0) {
            std::fprintf(f, "%s\n", line.c_str());
            line = std::string(14, ' ');
        }
        line += item(k);
    }
    std::fprintf(f, "%s\n", line.c_str());
}

// No newline is written here; the caller finishes the line or starts the next one.
void error_head(std::FILE *f, Int code) {
    std::fprintf(f, " ****** Error in MC64A/AD. INFO(1) = %s", ifield(code, 2).c_str());
}

void input_dump(std::FILE *f, Int job, Int n, Int ne, const Int *ip, const Int *irn, const double *a) {
    std::fprintf(f, " ****** Input parameters for MC64A/AD:\n");
    std::fprintf(f, " JOB = %s\n", ifield(job, 8).c_str());
    std::fprintf(f, " N   = %s\n", ifield(n, 8).c_str());
    std::fprintf(f, " NE  = %s\n", ifield(ne, 8).c_str());
    list_lines(f, " IP(1:N+1)  = ", n + 1, 8, [&](Int k) { return ifield(ip[k], 8); });
    list_lines(f, " IRN(1:NE)  = ", ne, 8, [&](Int k) { return ifield(irn[k], 8); });
    // The values are left out for JOB 1, which works on the pattern alone.
    if (job >= 2) list_lines(f, " A(1:NE)    = ", ne, 4, [&](Int k) { return dfield(a[k]); });
}

void output_dump(std::FILE *f, Int job, Int n, Int num, const Int *cperm, const double *dw,
                 const Int *info) {
    std::fprintf(f, " ****** Output parameters for MC64A/AD:\n");
    std::fprintf(f, " INFO(1:2)  = %s%s\n", ifield(info[0], 8).c_str(), ifield(info[1], 8).c_str());
    std::fprintf(f, " NUM        = %s\n", ifield(num, 8).c_str());
    list_lines(f, " CPERM(1:N) = ", n, 8, [&](Int k) { return ifield(cperm[k], 8); });
    // Only JOB 5 returns scaling logarithms in DW: rows in the first n places, columns in the next
    // n.
    if (job == 5) {
        list_lines(f, " DW(1:N)    = ", n, 5, [&](Int k) { return ffield(dw[k]); });
        list_lines(f, " DW(N+1:2N) = ", n, 5, [&](Int k) { return ffield(dw[n + k]); });
    }
}

}  // namespace

// Arguments are checked in a fixed order, and the first failure sets INFO(1) and INFO(2) and
// returns before NUM or CPERM is written. After the checks the chosen job lays out IW and DW as
// consecutive work arrays, calls its kernel, and the result is turned into a warning code. IP and
// IRN are 1-based, with column j in IP(j)..IP(j+1)-1.
extern "C" void mc64ad_(Int *job_, Int *n_, Int *ne_, Int *ip, Int *irn, double *a, Int *num,
                        Int *cperm, Int *liw_, Int *iw, Int *ldw_, double *dw, Int *ctrl,
                        Int *info) {
    const double big = fd15ad_("H");
    const Int job = *job_, n = *n_, ne = *ne_, liw = *liw_, ldw = *ldw_;
    std::FILE *err = stream(ctrl[0]);
    std::FILE *warn = stream(ctrl[1]);
    std::FILE *dump = stream(ctrl[2]);

    auto fail_value = [&](Int code, const char *name, Int value) {
        info[0] = code;
        info[1] = value;
        if (err) {
            error_head(err, code);
            std::fprintf(err, " because %s = %s\n", name, ifield(value, 10).c_str());
        }
    };
    if (job < 1 || job > 5) return fail_value(-1, "JOB", job);
    if (n < 1) return fail_value(-2, "N", n);
    if (ne < 1) return fail_value(-3, "NE", ne);

    // The minimum follows the work arrays carved out of IW below. With n = 4 and ne = 10, JOB 2
    // needs 16 and JOB 3 needs 50, because it also holds a copy of the row indices.
    const Int minliw = job == 1 ? 5 * n : job == 2 ? 4 * n : job == 3 ? ne + 10 * n : 5 * n;
    if (liw < minliw) {
        info[0] = -4;
        info[1] = minliw;
        if (err) {
            error_head(err, -4);
            std::fprintf(err, "\n        LIW too small, must be at least %s\n", ifield(minliw, 8).c_str());
        }
        return;
    }
    if (job >= 2) {
        // With n = 4 and ne = 10, JOB 4 needs 18 (two dual vectors and the costs) and JOB 5 needs
        // 22, the extra n being the column maxima.
        const Int minldw = job == 2 ? n : job == 3 ? ne : job == 4 ? ne + 2 * n : ne + 3 * n;
        if (ldw < minldw) {
            info[0] = -5;
            info[1] = minldw;
            if (err) {
                error_head(err, -5);
                std::fprintf(err, "\n        LDW too small, must be at least %s\n", ifield(minldw, 8).c_str());
            }
            return;
        }
    }

    Int *IP = ip - 1, *IRN = irn - 1, *IW = iw - 1;
    double *A = a - 1, *DW = dw - 1;
    // A nonzero ctrl[3] skips this check, and the row indices are then used as given.
    if (ctrl[3] == 0) {
        for (Int i = 1; i <= n; ++i) IW[i] = 0;
        for (Int j = 1; j <= n; ++j) {
            for (Int k = IP[j]; k < IP[j + 1]; ++k) {
                const Int i = IRN[k];
                const bool bad = i < 1 || i > n;
                // IW(i) holds the last column in which row i was seen, so a repeat within column j
                // shows up without clearing IW between columns. The range test must come first
                // because it guards the index into IW.
                if (bad || IW[i] == j) {
                    const Int code = bad ? -6 : -7;
                    info[0] = code;
                    info[1] = j;
                    if (err) {
                        error_head(err, code);
                        std::fprintf(err, "\n        Column %s contains %s%s\n", ifield(j, 8).c_str(),
                                     bad ? "an entry with invalid row index "
                                         : "two or more entries with row index ",
                                     ifield(i, 8).c_str());
                    }
                    return;
                }
                IW[i] = j;
            }
        }
    }

    if (dump) input_dump(dump, job, n, ne, ip, irn, a);
    // INFO must be cleared before the kernels run, since the closing tests read INFO(1) to choose
    // the warning.
    for (int k = 0; k < 10; ++k) info[k] = 0;

    switch (job) {
        case 1: {
            // The JOB 1 kernel takes column lengths, which fill the first n places of IW; its work
            // space starts behind them.
            for (Int j = 1; j <= n; ++j) IW[j] = IP[j + 1] - IP[j];
            mc21ad_(n_, irn, ne_, ip, iw, cperm, num, iw + n);
            break;
        }
        case 2:
            mc64bd_(n_, ne_, ip, irn, a, cperm, num, iw, iw + n, iw + 2 * n, iw + 3 * n, dw);
            break;
        case 3: {
            // The calls below get these copies instead of IRN and A, so the caller's matrix is
            // left alone.
            for (Int k = 1; k <= ne; ++k) {
                IW[k] = IRN[k];
                DW[k] = std::fabs(A[k]);
            }
            mc64rd_(n_, ne_, ip, iw, dw);
            Int *w = iw + ne;
            mc64sd_(n_, ne_, ip, iw, dw, cperm, num, w, w + n, w + 2 * n, w + 3 * n, w + 4 * n,
                    w + 5 * n, w + 6 * n);
            break;
        }
        case 4: {
            for (Int j = 1; j <= n; ++j) {
                double m = 0.0;
                for (Int k = IP[j]; k < IP[j + 1]; ++k) m = std::fmax(m, std::fabs(A[k]));
                // Subtracting from the column maximum makes the costs non-negative: magnitudes 3,
                // 5, 0 cost 2, 0, 5. For a full matching the maxima add up to a constant, so the
                // least cost gives the largest sum of magnitudes.
                for (Int k = IP[j]; k < IP[j + 1]; ++k) DW[2 * n + k] = m - std::fabs(A[k]);
            }
            mc64wd_(n_, ne_, ip, irn, dw + 2 * n, cperm, num, iw, iw + n, iw + 2 * n, iw + 3 * n,
                    iw + 4 * n, dw, dw + n);
            break;
        }
        case 5: {
            // Zero entries get a cost far above the others; dividing by n keeps a sum of n such
            // costs near the largest double.
            const double zerocost = big / static_cast<double>(n);
            for (Int j = 1; j <= n; ++j) {
                double m = 0.0;
                for (Int k = IP[j]; k < IP[j + 1]; ++k) {
                    DW[3 * n + k] = std::fabs(A[k]);
                    m = std::fmax(m, DW[3 * n + k]);
                }
                DW[2 * n + j] = m;
                const double f = m != 0.0 ? std::log(m) : zerocost;
                for (Int k = IP[j]; k < IP[j + 1]; ++k) {
                    const double v = DW[3 * n + k];
                    // Sums of these logarithms stand for products, so the least total cost gives
                    // the largest product. A column with magnitudes 8 and 2 costs 0 and log 4,
                    // about 1.386.
                    DW[3 * n + k] = v != 0.0 ? f - std::log(v) : zerocost;
                }
            }
            mc64wd_(n_, ne_, ip, irn, dw + 3 * n, cperm, num, iw, iw + n, iw + 2 * n, iw + 3 * n,
                    iw + 4 * n, dw, dw + n);
            // The costs were relative to the column maximum, so its logarithm is taken out of the
            // column dual. Then exp(u_i + d_j) times the magnitude is 1 on matched entries and at
            // most 1 elsewhere, up to rounding. For n = 1 with entry 8 the column factor is 1/8.
            if (*num == n) {
                for (Int j = 1; j <= n; ++j)
                    DW[n + j] = DW[2 * n + j] != 0.0 ? DW[n + j] - std::log(DW[2 * n + j]) : 0.0;
            }
            // Each factor stays below the square root of the largest double (log about 354.9), so
            // the product of a row and a column factor cannot overflow.
            const double limit = 0.5 * std::log(big);
            for (Int j = 1; j <= n; ++j) {
                // The negated comparison also catches NaN.
                if (!(DW[j] < limit) || !(DW[n + j] < limit)) {
                    info[0] = 2;
                    break;
                }
            }
            break;
        }
    }

    // Code 2 takes precedence over code 1, so with code 2 the matching size has to be read from
    // NUM.
    if (info[0] == 2) {
        if (warn)
            std::fprintf(warn, " ****** Warning from MC64A/AD. INFO(1) = %s\n        Some scaling factors may be too large.\n",
                         ifield(2, 2).c_str());
    } else if (*num < n) {
        info[0] = 1;
        if (warn)
            std::fprintf(warn, " ****** Warning from MC64A/AD. INFO(1) = %s\n        The matrix is structurally singular.\n",
                         ifield(1, 2).c_str());
    }
    if (dump) output_dump(dump, job, n, *num, cperm, dw, info);
}
