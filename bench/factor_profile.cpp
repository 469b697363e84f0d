// Factorization profile driver: builds a model matrix (or reads a Matrix
// Market file), factors it with the defaults several times and prints the
// wall and CPU time per factorization, the CPU time per stored entry and a
// digest of the bits of every array of the preconditioner (the same for
// every thread count), for use under perf or callgrind.
//   factor_profile poisson2d M | poisson3d M | FILE.mtx   [repeats] [ordering]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/runtime.h"
#include "profile_input.h"
#include "test_support.h"

namespace {

using korvane::Int;

double wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// FNV-1a over the bytes of the arrays of every level: orderings, scaling,
// factor, coupling block and the next level's matrix.
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    template <class T> void add(const T *v, Int count) {
        if (!v || count <= 0) return;
        const unsigned char *b = reinterpret_cast<const unsigned char *>(v);
        for (std::size_t k = 0; k < sizeof(T) * static_cast<std::size_t>(count); ++k)
            h = (h ^ b[k]) * 1099511628211ull;
    }
    void add(const CsrMatrix &m) {
        if (!m.ia) return;
        add(m.ia, m.nr + 1);
        add(m.ja, m.ia[m.nr] - 1);
        add(m.a, m.ia[m.nr] - 1);
    }
};

std::uint64_t digest(const LevelRecord *first) {
    Digest d;
    for (const LevelRecord *l = first; l; l = l->next) {
        d.add(&l->n, 1);
        d.add(&l->nB, 1);
        d.add(l->p, l->n);
        d.add(l->invq, l->n);
        d.add(l->rowscal, l->n);
        if (l->LU.ja) {
            d.add(l->LU.ja, l->LU.nnz);
            d.add(l->LU.a, l->LU.nnz);
        } else {
            d.add(l->LU.a, l->nB * (l->nB + 1) / 2);
        }
        d.add(l->F);
        if (l != first) d.add(l->A);
    }
    return d.h;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "factor_profile", 1, m, repeats)) return 2;
    for (int r = 0; r < repeats; ++r) {
        CsrMatrix A = korvane::test::matrix_view(m);
        FactorParams param;
        LevelRecord prec;
        DSPDAMGinit(A, &param);
        if (argc > 4) korvane::set_constant_option_text(&param, korvane::kOwnOrdering, argv[4]);
        float u0, s0, u1, s1;
        evaluate_time(&u0, &s0);
        const double t0 = wall();
        const Int status = DSPDAMGfactor(&A, &prec, &param);
        const double t1 = wall();
        evaluate_time(&u1, &s1);
        Int nnzf = 0;
        for (LevelRecord *l = &prec; l && status == 0; l = l->next) nnzf += l->LU.nnz;
        std::printf("n=%ld nnz(upper)=%ld status=%ld levels=%ld factor entries=%ld wall=%.3f s cpu=%.3f s "
                    "(%.1f ns/entry) digest=%016llx\n",
                    static_cast<long>(m.n), static_cast<long>(m.nnz()), static_cast<long>(status),
                    static_cast<long>(prec.nlev), static_cast<long>(nnzf), t1 - t0, u1 - u0,
                    1e9 * (u1 - u0) / static_cast<double>(nnzf > 0 ? nnzf : 1),
                    static_cast<unsigned long long>(status == 0 ? digest(&prec) : 0));
        if (status == 0) DSPDAMGdelete(A, &prec, &param);
        korvane::release_option_texts(&param);
    }
    return 0;
}
