// The constrained column of the option decoding: with indexvector set the
// orderings select the constrained callbacks with the constrained final
// pivoting ("rcm" and "mmd" keep their plain ones), in both records.
#include <gtest/gtest.h>

#include <string>

#include "core/params.h"
#include "reorder/callbacks.h"

namespace {

// The primary template stays undefined, so a precision without its own specialisation fails to
// compile. Each specialisation supplies the expected callbacks and the entry points under the same
// names, which lets one typed test body serve both twins.
template <class R> struct Rows;
template <> struct Rows<double> {
    using CB = korvane::ReorderCallbackT<double>;
    // The level callback is expected in both firstreorder and levelreorder, final in finalreorder.
    struct Row {
        const char *ordering;
        CB level, final;
    };
    static constexpr Row rows[] = {
        {"amd", DGNLperm_camd, DSPDperm_cpp},  {"amdx", DGNLperm_camd, DSPDperm_cpp},
        {"amf", DGNLperm_camf, DSPDperm_cpp},  {"none", DGNLperm_cnull, DSPDperm_cpp},
        {"rcm", DSPDperm_rcm, DSPDperm_pp},    {"mmd", DGNLperm_mmd, DSPDperm_pp},
        {"metisn", DGNLperm_cmetis_n, DSPDperm_cpp}, {"metisnd", DGNLperm_cmetis_n, DSPDperm_cpp},
        {"metise", DGNLperm_cmetis_e, DSPDperm_cpp},
    };
    // marks: callbacks this column never stores
    static constexpr CB pp = DSPDperm_pp, m1 = DSYMperm_fc, m2 = DSYMperm_fcv, m3 = DSYMperm_amd_fc;
    // Expected for "amd" when indexvector is not set, as the contrast to the constrained row of
    // the same name.
    static constexpr CB amd = DGNLperm_amd;
    static void init(korvane::CsrMatrixT<double> A, korvane::FactorParamsT<double> *p) { DSPDAMGinit(A, p); }
    static void setup(korvane::CsrMatrixT<double> A, korvane::FactorParamsT<double> *p) {
        DSPDAMGsetupparameters(A, p, 0);
    }
    static void release(korvane::CsrMatrixT<double> A, korvane::FactorParamsT<double> *p) {
        DSPDAMGdeleteparameters(A, p);
    }
};
template <> struct Rows<float> {
    using CB = korvane::ReorderCallbackT<float>;
    struct Row {
        const char *ordering;
        CB level, final;
    };
    static constexpr Row rows[] = {
        {"amd", SGNLperm_camd, SSPDperm_cpp},  {"amdx", SGNLperm_camd, SSPDperm_cpp},
        {"amf", SGNLperm_camf, SSPDperm_cpp},  {"none", SGNLperm_cnull, SSPDperm_cpp},
        {"rcm", SSPDperm_rcm, SSPDperm_pp},    {"mmd", SGNLperm_mmd, SSPDperm_pp},
        {"metisn", SGNLperm_cmetis_n, SSPDperm_cpp}, {"metisnd", SGNLperm_cmetis_n, SSPDperm_cpp},
        {"metise", SGNLperm_cmetis_e, SSPDperm_cpp},
    };
    // m1, m2 and m3 are three different functions, so a slot that was left alone can be told from
    // one filled with a neighbour's callback.
    static constexpr CB pp = SSPDperm_pp, m1 = SSYMperm_fc, m2 = SSYMperm_fcv, m3 = SSYMperm_amd_fc;
    static constexpr CB amd = SGNLperm_amd;
    static void init(korvane::CsrMatrixT<float> A, korvane::FactorParamsT<float> *p) { SSPDAMGinit(A, p); }
    static void setup(korvane::CsrMatrixT<float> A, korvane::FactorParamsT<float> *p) {
        SSPDAMGsetupparameters(A, p, 0);
    }
    static void release(korvane::CsrMatrixT<float> A, korvane::FactorParamsT<float> *p) {
        SSPDAMGdeleteparameters(A, p);
    }
};

template <class R> class ConstrainedDecode : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ConstrainedDecode, RealTypes);

// Each case seeds the three callback slots and the flag bits with known values, runs the setup and
// compares what it stored, so both a changed slot and an untouched one are visible.
TYPED_TEST(ConstrainedDecode, ConstrainedColumn) {
    using R = TypeParam;
    using T = Rows<R>;
    const Int n = 4;
    // Unknown 4 carries constraint number 1 and unknown 2 number 2; zeros are free unknowns.
    Int index[n] = {0, 2, 0, 1};
    korvane::CsrMatrixT<R> A;
    A.nr = A.nc = n;
    struct Case {
        const char *ordering;
        bool constrained;
        typename T::CB first, level, final;
        Int bits;
    };
    std::vector<Case> cases;
    for (const auto &r : T::rows) {
        cases.push_back({r.ordering, true, r.level, r.level, r.final, 0xC80});
    }
    // an unrecognised ordering leaves the slots
    cases.push_back({"Amd", true, T::m1, T::m2, T::m3, 0x80});
    // A mere prefix of "metisn" and "metise" does not select either of them.
    cases.push_back({"metis", true, T::m1, T::m2, T::m3, 0x80});
    // "pp" everywhere, with or without constraints
    cases.push_back({"pp", true, T::pp, T::pp, T::pp, 0xC00});
    // without indexvector "amd" is the plain row
    cases.push_back({"amd", false, T::amd, T::amd, T::pp, 0xC80});
    // A fresh parameter record per case keeps one decoding from leaking into the next.
    for (const Case &c : cases) {
        const std::string what = std::string(c.ordering) + (c.constrained ? "/c" : "");
        korvane::FactorParamsT<R> p;
        T::init(A, &p);
        p.firstreorder = T::m1;
        p.levelreorder = T::m2;
        p.finalreorder = T::m3;
        // Of the bits in 0xC80 only 0x80 is set on entry, whatever the defaults were. A result of
        // 0xC80 therefore means that setup added 0xC00, 0x80 that it changed none of them, and
        // 0xC00 ("pp") that it also cleared 0x80.
        p.flags = (p.flags & ~0xC80) | 0x80;
        p.ordering = c.ordering;
        p.FCpart = "none";
        p.typetv = "none";
        if (c.constrained) p.indexvector = index;
        T::setup(A, &p);
        EXPECT_EQ(p.firstreorder, c.first) << what;
        EXPECT_EQ(p.levelreorder, c.level) << what;
        EXPECT_EQ(p.finalreorder, c.final) << what;
        EXPECT_EQ(p.flags & 0xC80, c.bits) << what;
        if (c.constrained) {
            // the record's copy of the marks: n entries, the second half 0
            ASSERT_NE(p.indexpartial, nullptr) << what;
            // With n = 4 the expected copy is 0 2 0 1 0 0 0 0.
            for (Int i = 0; i < 2 * n; ++i) EXPECT_EQ(p.indexpartial[i], i < n ? index[i] : 0) << what;
            // without values the kernel's diagonal shifts are zeros
            ASSERT_NE(p.valuepartial, nullptr) << what;
            for (Int i = 0; i < 2 * n; ++i) EXPECT_EQ(p.valuepartial[i], R(0)) << what;
        } else {
            EXPECT_EQ(p.valuepartial, nullptr) << what;
        }
        // index lives on the stack, while the release call frees the record's indexvector, so the
        // pointer has to be detached first.
        p.indexvector = nullptr;  // the caller's array
        T::release(A, &p);
    }
}

}  // namespace
