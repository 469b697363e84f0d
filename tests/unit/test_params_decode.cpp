// Decoding of the option mirror: factor side (callbacks, flag bits, copies,
// buffers) and solver side (Krylov method, smoothers, multilevel cycle).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/params.h"
#include "reorder/callbacks.h"

using namespace korvane;  // flag bits

namespace {

// Carries the dimensions and no entries, which is enough for the init, setup and delete calls in
// these tests.
template <class R> korvane::CsrMatrixT<R> order(Int n) {
    korvane::CsrMatrixT<R> A;
    A.nr = A.nc = n;
    return A;
}

// Defaults with recognisable callback slots and the reorder bits cleared,
// so that every change of the slots and of bits 0x80/0x400/0x800 shows.
FactorParams marked_defaults(Int n) {
    FactorParams p;
    DSPDAMGinit(order<double>(n), &p);
    // A decoded row has the same callback for first and level, while these marks differ in all
    // three slots. If the decoding skips the step, the marks survive and cannot be mistaken for a
    // decoded result, not even for "pp", which shares the first slot.
    p.firstreorder = DSPDperm_pp;
    p.levelreorder = DGNLperm_null;
    p.finalreorder = DGNLperm_amd;
    // The value is 0x83D1. With 0x80 on, a decoding that clears it is visible, and with 0x400 and
    // 0x800 off, one that sets them is visible too.
    p.flags = 0x8FD1 & ~0xC00;  // 0x80 on, 0x400 and 0x800 off
    return p;
}

constexpr Int kUnchangedFlags = 0x8FD1 & ~0xC00;

}  // namespace

// Each row decodes a fresh record on the factor side and checks the three callbacks, the reorder
// bits, their mirror in iparam[6] and the FCpart text left behind. Names match by their leading
// characters and by case: "amdx" counts as "amd", but "Amd" and the too short "metis" match
// nothing and leave the callbacks alone.
TEST(ParamsDecode, CallbackTable) {
    const ReorderCallback amd = DGNLperm_amd, nul = DGNLperm_null, pp = DSPDperm_pp;
    const ReorderCallback amdfc = DSYMperm_amd_fc, amdfcv = DSYMperm_amd_fcv, fc = DSYMperm_fc,
                          fcv = DSYMperm_fcv;
    const ReorderCallback rcm = DSPDperm_rcm, amf = DGNLperm_amf, mmd = DGNLperm_mmd;
    const ReorderCallback metn = DGNLperm_metis_n, mete = DGNLperm_metis_e;
    const ReorderCallback metnfc = DSYMperm_metis_n_fc, metnfcv = DSYMperm_metis_n_fcv,
                          metefc = DSYMperm_metis_e_fc, metefcv = DSYMperm_metis_e_fcv;
    const ReorderCallback rcmfc = DSYMperm_rcm_fc, rcmfcv = DSYMperm_rcm_fcv, amffc = DSYMperm_amf_fc,
                          amffcv = DSYMperm_amf_fcv, mmdfc = DSYMperm_mmd_fc, mmdfcv = DSYMperm_mmd_fcv;
    const ReorderCallback camd = DGNLperm_camd, cnull = DGNLperm_cnull, cpp = DSPDperm_cpp;
    const ReorderCallback m1 = DSPDperm_pp, m2 = DGNLperm_null, m3 = DGNLperm_amd;  // the marks
    struct Case {
        const char *ordering, *fcpart, *typetv;
        bool constrained;
        ReorderCallback first, level, final;
        // Out of the starting 0x80, a decoded ordering gives 0xC80, "pp" gives 0xC00 because it
        // also clears 0x80, and a skipped step leaves 0x80.
        Int reorderbits;  // bits 0x80|0x400|0x800 after the decoding
        const char *fcpart_after;
    };
    const Int kC80 = 0xC80, kPp = 0xC00, kNone = 0x80;
    // The outcome hangs on FCpart and typetv together. An empty FCpart skips the step when typetv
    // is "none", but with typetv "dynamic" it is first turned into "none" and the ordering is then
    // decoded normally. In the same way "no" stays "no" without a test vector and becomes "none"
    // with one.
    const Case cases[] = {
        {"amd", "none", "none", false, amd, amd, pp, kC80, "none"},
        {"amdx", "none", "none", false, amd, amd, pp, kC80, "none"},
        {"Amd", "none", "none", false, m1, m2, m3, kNone, "none"},
        {"none", "none", "none", false, nul, nul, pp, kC80, "none"},
        {"pp", "none", "none", false, pp, pp, pp, kPp, "none"},
        {"ppx", "none", "none", false, pp, pp, pp, kPp, "none"},
        {"metisn", "none", "none", false, metn, metn, pp, kC80, "none"},
        {"metisnd", "none", "none", false, metn, metn, pp, kC80, "none"},
        {"metise", "none", "none", false, mete, mete, pp, kC80, "none"},
        {"metis", "none", "none", false, m1, m2, m3, kNone, "none"},
        {"rcmx", "none", "none", false, rcm, rcm, pp, kC80, "none"},
        {"amf", "none", "none", false, amf, amf, pp, kC80, "none"},
        {"mmd", "none", "none", false, mmd, mmd, pp, kC80, "none"},
        {"", "none", "none", false, m1, m2, m3, kNone, "none"},
        {"xyz", "none", "none", false, m1, m2, m3, kNone, "none"},
        // empty FCpart skips the step
        {"amd", "", "none", false, m1, m2, m3, kNone, ""},
        // "yes" with an empty typetv skips the step
        {"amd", "yes", "", false, m1, m2, m3, kNone, "yes"},
        // "yes": the fine/coarse column, the test-vector form unless "none"
        {"amd", "yes", "none", false, amdfc, amdfc, pp, kC80, "yes"},
        {"amdx", "yes", "nonex", false, amdfc, amdfc, pp, kC80, "yes"},
        {"amd", "yes", "static", false, amdfcv, amdfcv, pp, kC80, "yes"},
        {"amd", "yes", "dynamic", false, amdfcv, amdfcv, pp, kC80, "yes"},
        {"amd", "yes", "non", false, amdfcv, amdfcv, pp, kC80, "yes"},  // not "none"
        {"none", "yes", "none", false, fc, fc, pp, kC80, "yes"},
        {"none", "yesplease", "dynamic", false, fcv, fcv, pp, kC80, "yesplease"},
        {"none", "yes", "static", false, fcv, fcv, pp, kC80, "yes"},
        {"pp", "yes", "static", false, pp, pp, pp, kPp, "yes"},
        {"pp", "yes", "none", false, pp, pp, pp, kPp, "yes"},
        // the constraint vector does not select the constrained column
        {"amd", "yes", "none", true, amdfc, amdfc, pp, kC80, "yes"},
        {"none", "yes", "static", true, fcv, fcv, pp, kC80, "yes"},
        // the fine/coarse members on the graph orderings, both forms
        {"metisn", "yes", "none", false, metnfc, metnfc, pp, kC80, "yes"},
        {"metisn", "yes", "static", false, metnfcv, metnfcv, pp, kC80, "yes"},
        {"metise", "yes", "none", false, metefc, metefc, pp, kC80, "yes"},
        {"metise", "yes", "static", false, metefcv, metefcv, pp, kC80, "yes"},
        {"rcm", "yes", "none", false, rcmfc, rcmfc, pp, kC80, "yes"},
        {"rcm", "yes", "dynamic", false, rcmfcv, rcmfcv, pp, kC80, "yes"},
        {"amf", "yes", "none", false, amffc, amffc, pp, kC80, "yes"},
        {"amf", "yes", "dynamic", false, amffcv, amffcv, pp, kC80, "yes"},
        {"mmd", "yes", "none", false, mmdfc, mmdfc, pp, kC80, "yes"},
        {"mmdx", "yes", "static", false, mmdfcv, mmdfcv, pp, kC80, "yes"},
        {"metisn", "yes", "none", true, metnfc, metnfc, pp, kC80, "yes"},
        {"amf", "yes", "static", true, amffcv, amffcv, pp, kC80, "yes"},
        {"metis", "yes", "none", false, m1, m2, m3, kNone, "yes"},
        {"Amd", "yes", "none", false, m1, m2, m3, kNone, "yes"},
        {"", "yes", "none", false, m1, m2, m3, kNone, "yes"},
        // "ye" is not "yes": with a test vector FCpart becomes "none"
        {"amd", "ye", "static", false, amd, amd, pp, kC80, "none"},
        // not "yes" with a test vector: FCpart becomes "none", plain column
        {"amd", "no", "static", false, amd, amd, pp, kC80, "none"},
        {"amd", "", "dynamic", false, amd, amd, pp, kC80, "none"},
        {"amd", "no", "none", false, amd, amd, pp, kC80, "no"},
        // constrained column with its own final pivoting; "pp" is
        {"amd", "none", "none", true, camd, camd, cpp, kC80, "none"},
        {"none", "none", "none", true, cnull, cnull, cpp, kC80, "none"},
        // "rcm" and "mmd" have no constrained form: the plain ones serve
        {"rcm", "none", "none", true, rcm, rcm, pp, kC80, "none"},
        {"mmd", "none", "none", true, mmd, mmd, pp, kC80, "none"},
        {"pp", "none", "none", true, pp, pp, pp, kPp, "none"},
    };
    const Int n = 4;
    Int index[n] = {0, 1, 0, 2};
    double tv[n] = {1, 2, 3, 4};
    for (const Case &c : cases) {
        const std::string what =
            std::string(c.ordering) + "/" + c.fcpart + "/" + c.typetv + (c.constrained ? "/c" : "");
        // A new record per row keeps the callbacks, bits and replaced texts of one row from
        // leaking into the next.
        FactorParams p = marked_defaults(n);
        p.ordering = c.ordering;
        p.FCpart = c.fcpart;
        p.typetv = c.typetv;
        // The vector is supplied in every row, so the choice between the _fc and _fcv callbacks
        // rests on the typetv text and not on whether tv is null.
        p.tv = tv;
        if (c.constrained) p.indexvector = index;
        // The last argument picks the side to decode: 0 is the factor side with callbacks, flags
        // and buffers, 1 is the solver side with the Krylov method and smoothers.
        DSPDAMGsetupparameters(order<double>(n), &p, 0);
        EXPECT_EQ(p.firstreorder, c.first) << what;
        EXPECT_EQ(p.levelreorder, c.level) << what;
        EXPECT_EQ(p.finalreorder, c.final) << what;
        EXPECT_EQ(p.flags & 0xC80, c.reorderbits) << what;
        EXPECT_EQ(p.iparam[6], p.flags) << what;
        EXPECT_STREQ(p.FCpart, c.fcpart_after) << what;
        p.indexvector = nullptr;  // the caller's array, not the record's
        DSPDAMGdeleteparameters(order<double>(n), &p);
    }
}

// The single precision record has to receive the S callbacks for the same texts. One expected
// value serves both first and level, since the two slots agree in each row.
TEST(ParamsDecode, SingleRecordGetsSingleCallbacks) {
    struct Case {
        const char *ordering, *fcpart, *typetv;
        SReorderCallback first, final;
    };
    const Case cases[] = {{"amd", "none", "none", SGNLperm_amd, SSPDperm_pp},
                          {"none", "none", "none", SGNLperm_null, SSPDperm_pp},
                          {"pp", "none", "none", SSPDperm_pp, SSPDperm_pp},
                          {"amd", "yes", "none", SSYMperm_amd_fc, SSPDperm_pp},
                          {"amd", "yes", "static", SSYMperm_amd_fcv, SSPDperm_pp},
                          {"none", "yes", "none", SSYMperm_fc, SSPDperm_pp},
                          {"none", "yes", "dynamic", SSYMperm_fcv, SSPDperm_pp},
                          {"metisn", "none", "none", SGNLperm_metis_n, SSPDperm_pp},
                          {"metise", "none", "none", SGNLperm_metis_e, SSPDperm_pp},
                          {"metisn", "yes", "none", SSYMperm_metis_n_fc, SSPDperm_pp},
                          {"metisn", "yes", "static", SSYMperm_metis_n_fcv, SSPDperm_pp},
                          {"metise", "yes", "none", SSYMperm_metis_e_fc, SSPDperm_pp},
                          {"metise", "yes", "static", SSYMperm_metis_e_fcv, SSPDperm_pp},
                          {"rcm", "yes", "none", SSYMperm_rcm_fc, SSPDperm_pp},
                          {"rcm", "yes", "static", SSYMperm_rcm_fcv, SSPDperm_pp},
                          {"amf", "yes", "none", SSYMperm_amf_fc, SSPDperm_pp},
                          {"amf", "yes", "static", SSYMperm_amf_fcv, SSPDperm_pp},
                          {"mmd", "yes", "none", SSYMperm_mmd_fc, SSPDperm_pp},
                          {"mmd", "yes", "static", SSYMperm_mmd_fcv, SSPDperm_pp}};
    float tv[3] = {1, 2, 3};
    for (const Case &c : cases) {
        SFactorParams s;
        SSPDAMGinit(order<float>(3), &s);
        // Starting from null means a slot that the decoding fails to write cannot match the
        // expected callback by chance.
        s.firstreorder = s.levelreorder = s.finalreorder = nullptr;
        s.ordering = c.ordering;
        s.FCpart = c.fcpart;
        s.typetv = c.typetv;
        s.tv = tv;
        SSPDAMGsetupparameters(order<float>(3), &s, 0);
        const std::string what = std::string(c.ordering) + "/" + c.fcpart + "/" + c.typetv;
        EXPECT_EQ(s.firstreorder, c.first) << what;
        EXPECT_EQ(s.levelreorder, c.first) << what;
        EXPECT_EQ(s.finalreorder, c.final) << what;
        SSPDAMGdeleteparameters(order<float>(3), &s);
    }
}

// Test-vector type: flag bits and the internal test vector.
TEST(ParamsDecode, TestVectorTypes) {
    struct Case {
        const char *typetv;
        bool tv_given;
        // Bits that must be on and bits that must be off after the decoding. Two zeros mean that
        // the flags have to keep their default value as a whole.
        Int set, cleared;
        bool buffer;
        double first_entry;  // testvector(1) when there is a buffer
    };
    // Apart from an empty text and "none", whatever is not "static" counts as dynamic, so the
    // shortened "stat" sets DYNTV and clears STATV. A missing vector does not turn the feature
    // off; the buffer is then filled with ones.
    const Case cases[] = {
        {"none", true, 0, 0, false, 0},
        {"", true, 0, 0, false, 0},
        {"static", true, MILU | STATV, ENSURESPD | DYNTV, true, 2.5},
        {"dynamic", true, MILU | DYNTV, ENSURESPD | STATV, true, 2.5},
        {"stat", true, MILU | DYNTV, ENSURESPD | STATV, true, 2.5},  // not "static"
        {"static", false, MILU | STATV, ENSURESPD, true, 1.0},       // no vector: ones
    };
    const Int n = 5;
    double tv[n] = {2.5, -1, 0.5, 3, 7};
    for (const Case &c : cases) {
        FactorParams p;
        DSPDAMGinit(order<double>(n), &p);
        p.typetv = c.typetv;
        p.tv = c.tv_given ? tv : nullptr;
        DSPDAMGsetupparameters(order<double>(n), &p, 0);
        EXPECT_EQ(p.flags & c.set, c.set) << c.typetv;
        EXPECT_EQ(p.flags & c.cleared, 0) << c.typetv;
        // With no bits to set, testing masks would prove nothing, so the whole flag word is
        // compared with the default.
        if (!c.set) {
            EXPECT_EQ(p.flags, 0x8FD1) << c.typetv;
        }
        if (!c.buffer) {
            EXPECT_EQ(p.testvector, nullptr) << c.typetv;
            EXPECT_EQ(p.ntestvector, 0) << c.typetv;
            continue;
        }
        ASSERT_NE(p.testvector, nullptr) << c.typetv;
        // The buffer has room for two vectors, 10 entries for n = 5, and the given vector is
        // copied into the first half. The checks say nothing about the second half.
        EXPECT_EQ(p.ntestvector, 2 * n);
        EXPECT_EQ(p.testvector[0], c.first_entry) << c.typetv;
        for (Int i = 1; i < n; ++i) EXPECT_EQ(p.testvector[i], c.tv_given ? tv[i] : 1.0);
        DSPDAMGdeleteparameters(order<double>(n), &p);
        // Deleting must reset both the pointer and the size, because a later decoding goes by
        // ntestvector when it decides whether the buffer is large enough.
        EXPECT_EQ(p.testvector, nullptr);
        EXPECT_EQ(p.ntestvector, 0);
    }
}

// The same record is decoded for orders 6, 6, 2 and 20. The buffer size goes 12, 12, 12, 40: order
// 2 would need 4 entries but keeps the 12 it has, and order 20 needs 40 and makes it grow.
TEST(ParamsDecode, TestVectorBufferIsResizedNotShrunk) {
    const Int n = 6;
    std::vector<double> tv(n, 4.0);
    FactorParams p;
    DSPDAMGinit(order<double>(n), &p);
    p.typetv = "dynamic";
    p.tv = tv.data();
    DSPDAMGsetupparameters(order<double>(n), &p, 0);
    EXPECT_EQ(p.ntestvector, 2 * n);
    // the same n again keeps the size
    DSPDAMGsetupparameters(order<double>(n), &p, 0);
    EXPECT_EQ(p.ntestvector, 2 * n);
    // a smaller level keeps the larger buffer
    DSPDAMGsetupparameters(order<double>(2), &p, 0);
    EXPECT_EQ(p.ntestvector, 2 * n);
    // a larger one grows it
    tv.assign(20, 3.0);
    // assign can move the vector's storage, and the record holds just a raw pointer, so tv has to
    // be set again before the next decoding.
    p.tv = tv.data();
    DSPDAMGsetupparameters(order<double>(20), &p, 0);
    EXPECT_EQ(p.ntestvector, 40);
    for (Int i = 0; i < 20; ++i) EXPECT_EQ(p.testvector[i], 3.0);
    DSPDAMGdeleteparameters(order<double>(20), &p);
}

// Bit 0x20 given in flags without a test-vector type: a vector of ones.
TEST(ParamsDecode, MiluFlagWithoutTypeGivesOnes) {
    const Int n = 4;
    FactorParams p;
    DSPDAMGinit(order<double>(n), &p);
    // The bit alone asks for a test vector while no type says where it comes from. The decoding
    // must still provide the buffer of 2n entries, and the bit has to reach iparam[6] with the
    // other defaults.
    p.flags |= MILU;
    DSPDAMGsetupparameters(order<double>(n), &p, 0);
    ASSERT_EQ(p.ntestvector, 2 * n);
    for (Int i = 0; i < n; ++i) EXPECT_EQ(p.testvector[i], 1.0);
    EXPECT_EQ(p.iparam[6], 0x8FD1 | MILU);
    DSPDAMGdeleteparameters(order<double>(n), &p);

    // The same path in single precision, where the buffer must hold float ones.
    SFactorParams s;
    SSPDAMGinit(order<float>(n), &s);
    s.flags |= MILU;
    SSPDAMGsetupparameters(order<float>(n), &s, 0);
    ASSERT_EQ(s.ntestvector, 2 * n);
    for (Int i = 0; i < n; ++i) EXPECT_EQ(s.testvector[i], 1.0f);
    SSPDAMGdeleteparameters(order<float>(n), &s);
}

TEST(ParamsDecode, ConstraintCopies) {
    const Int n = 3;
    Int index[n] = {0, 2, 1};
    double value[n] = {0.5, 0.25, 4};
    FactorParams p;
    DSPDAMGinit(order<double>(n), &p);
    // These arrays belong to the caller. The decoding works on copies in indexpartial and
    // valuepartial, and deleting the parameters drops the copies but leaves indexvector pointing
    // here.
    p.indexvector = index;
    p.valuevector = value;
    for (int round = 0; round < 2; ++round) {  // a second decoding replaces the copies
        DSPDAMGsetupparameters(order<double>(n), &p, 0);
        ASSERT_NE(p.indexpartial, nullptr);
        ASSERT_NE(p.valuepartial, nullptr);
        for (Int i = 0; i < n; ++i) {
            EXPECT_EQ(p.indexpartial[i], index[i]);
            // The copies are twice as long as the input with zeros in the upper half: for n = 3
            // the entries 0 to 2 are the caller's and 3 to 5 are 0. The second round shows that
            // this also holds when older copies are replaced.
            EXPECT_EQ(p.indexpartial[n + i], 0);
            EXPECT_EQ(p.valuepartial[i], value[i]);
            EXPECT_EQ(p.valuepartial[n + i], 0.0);
        }
    }
    DSPDAMGdeleteparameters(order<double>(n), &p);
    EXPECT_EQ(p.indexpartial, nullptr);
    EXPECT_EQ(p.valuepartial, nullptr);
    EXPECT_EQ(p.indexvector, index);  // the caller's vectors stay
}

// Plain fields are mirrored into fixed slots of dparam and iparam, and the coarse form text is
// turned into two flag bits.
TEST(ParamsDecode, FactorSideCopiesAndCoarseForm) {
    FactorParams p;
    DSPDAMGinit(order<double>(8), &p);
    p.droptol = 0.005;
    p.droptolS = 0.0007;
    p.condest = 12.5;
    // A fraction on purpose: iparam[0] holds an integer, and 2.3 has to be rounded up to 3 rather
    // than cut to 2.
    p.elbow = 2.3;
    p.lfil = 4;
    p.lfilS = 6;
    DSPDAMGsetupparameters(order<double>(8), &p, 0);
    EXPECT_EQ(p.dparam[1], 0.005);
    EXPECT_EQ(p.dparam[8], 0.0007);
    EXPECT_EQ(p.dparam[2], 12.5);
    EXPECT_EQ(p.iparam[0], 3);  // ceil
    EXPECT_EQ(p.iparam[3], 4);
    EXPECT_EQ(p.iparam[9], 6);
    // A whole number must stay as it is, so 4.0 gives 4 and not 5.
    p.elbow = 4.0;
    DSPDAMGsetupparameters(order<double>(8), &p, 0);
    EXPECT_EQ(p.iparam[0], 4);

    struct Case {
        const char *typecoarse;
        Int before, after;  // bits SCTYPE | SIMPLESC
    };
    // "ilu" leaves SIMPLESC alone on and "amg" clears both bits, whatever was set before. An
    // unknown or empty text keeps the bits as they were, which is why those rows start with SCTYPE
    // on.
    const Case cases[] = {{"ilu", SCTYPE, SIMPLESC},
                          {"iluxx", SCTYPE | SIMPLESC, SIMPLESC},
                          {"amg", SCTYPE | SIMPLESC, 0},
                          {"other", SCTYPE, SCTYPE},
                          {"", SCTYPE, SCTYPE}};
    for (const Case &c : cases) {
        // The record is shared by all rows, so the flags are rebuilt from the default with the
        // row's own two bits before each decoding.
        p.flags = (0x8FD1 & ~(SCTYPE | SIMPLESC)) | c.before;
        p.typecoarse = c.typecoarse;
        DSPDAMGsetupparameters(order<double>(8), &p, 0);
        EXPECT_EQ(p.flags & (SCTYPE | SIMPLESC), c.after) << c.typecoarse;
        EXPECT_EQ(p.iparam[6], p.flags) << c.typecoarse;
    }
}

TEST(ParamsDecode, FactorSideAmg) {
    struct Case {
        const char *amg, *after;
        Int code;
    };
    const Case cases[] = {{"ilu", "ilu", 0}, {"amli", "amli", 1}, {"mg", "mg", 2},
                          {"mgx", "mgx", 2}, {"foo", "ilu", 0},   {"", "ilu", 0}};
    for (const Case &c : cases) {
        FactorParams p;
        DSPDAMGinit(order<double>(3), &p);
        // 7 is none of the expected codes 0, 1 and 2, so a slot that is not written fails the
        // check, also in the rows that expect 0.
        p.iparam[10] = 7;
        p.amg = c.amg;
        DSPDAMGsetupparameters(order<double>(3), &p, 0);
        // An unknown text is replaced in the record as well as in the code: "foo" and the empty
        // text read "ilu" afterwards, while "mgx" is accepted as it stands.
        EXPECT_STREQ(p.amg, c.after) << c.amg;
        EXPECT_EQ(p.iparam[10], c.code) << c.amg;
    }
}

TEST(ParamsDecode, SolverWorkSizes) {
    const Int n = 50, B = 7;
    struct Case {
        const char *solver, *after;
        Int code, work;
    };
    // Work sizes for n = 50 and B = 7. The short recurrences take whole columns, such as 5 * 50 =
    // 250 for "cg"; "gmres" comes to 501 and "fgmres" to 851. Names that match no method, such as
    // "pcg" or "fsqmr", are replaced by "cg" and get its size.
    const Case cases[] = {
        {"sbcg", "sbcg", 2, 250},
        {"bcg", "bcg", 3, 350},
        {"sqmr", "sqmr", 4, 300},
        {"gmres", "gmres", 8, 50 * 9 + 28 + 21 + 2},
        {"fgmres", "fgmres", 9, 2 * 50 * 8 + 28 + 21 + 2},
        {"fcg", "fcg", 21, 20 * 50},
        {"cg", "cg", 1, 250},
        {"fsqmr", "cg", 1, 250},
        {"pcg", "cg", 1, 250},
        {"", "cg", 1, 250},
    };
    for (const Case &c : cases) {
        FactorParams p;
        DSPDAMGinit(order<double>(n), &p);
        // Has to be set before the decoding, because the sizes for "gmres", "fgmres" and "fcg"
        // depend on it.
        p.nrestart = B;
        p.solver = c.solver;
        DSPDAMGsetupparameters(order<double>(n), &p, 1);
        EXPECT_STREQ(p.solver, c.after) << c.solver;
        EXPECT_EQ(p.iparam[5], c.code) << c.solver;
        EXPECT_EQ(p.iparam[23], c.work) << c.solver;
        EXPECT_EQ(p.iparam[24], B);
    }
    // the flexible CG's B+1 values p^T A p need more than a column when n <= B
    FactorParams p;
    DSPDAMGinit(order<double>(3), &p);
    p.nrestart = B;
    p.solver = "fcg";
    DSPDAMGsetupparameters(order<double>(3), &p, 1);
    // With n = 3 and B = 7 this is 19 * 3 + 8 = 65. For n = 50 the last column of 50 entries
    // already holds the 8 values, which gives the 20 * 50 in the table above.
    EXPECT_EQ(p.iparam[23], (2 * B + 5) * 3 + B + 1);
}

TEST(ParamsDecode, SolverSideCopiesAndSmoothers) {
    FactorParams p;
    DSPDAMGinit(order<double>(10), &p);
    p.maxit = 77;
    // The two counts differ on purpose: 2 and 3 must both come out as 3, in the record and in
    // iparam[12] and iparam[13].
    p.npresmoothing = 2;
    p.npostmoothing = 3;
    p.ncoarse = 4;
    p.restol = 1e-9;
    // Saved before the call, since decoding the solver side must leave the results of the factor
    // side alone: flags, their mirror, the callbacks and the test vector.
    const Int flags = p.flags, ip6 = p.iparam[6];
    const ReorderCallback first = p.firstreorder;
    DSPDAMGsetupparameters(order<double>(10), &p, 1);
    EXPECT_EQ(p.iparam[25], 77);
    EXPECT_EQ(p.npresmoothing, 3);
    EXPECT_EQ(p.npostmoothing, 3);
    EXPECT_EQ(p.iparam[12], 3);
    EXPECT_EQ(p.iparam[13], 3);
    EXPECT_EQ(p.iparam[11], 4);
    EXPECT_EQ(p.dparam[20], 1e-9);
    EXPECT_EQ(p.flags, flags);
    EXPECT_EQ(p.iparam[6], ip6);
    EXPECT_EQ(p.firstreorder, first);
    EXPECT_EQ(p.testvector, nullptr);

    struct Case {
        const char *presmoother;
        Int pre, post;
    };
    // an empty text keeps the codes of the case before it
    const Case cases[] = {{"gsf", 1, 2}, {"", 1, 2},    {"gsb", 2, 1}, {"", 2, 1},
                          {"j", 3, 3},   {"jacobi", 3, 3}, {"ilu", 4, 4}, {"sor", 5, 5},
                          {"gs", 5, 5}};
    // The rows share one record and their order matters, as the empty texts repeat the codes of
    // the row before. "gsf" and "gsb" give opposite codes before and after the coarse step, 1 and
    // 2 or 2 and 1; the others use one code for both. A bare "gs" matches neither and gets 5 like
    // "sor".
    for (const Case &c : cases) {
        p.presmoother = c.presmoother;
        // The code after the coarse step follows from presmoother, so this text must have no
        // effect on iparam[15].
        p.postsmoother = "never read";
        DSPDAMGsetupparameters(order<double>(10), &p, 1);
        EXPECT_EQ(p.iparam[14], c.pre) << c.presmoother;
        EXPECT_EQ(p.iparam[15], c.post) << c.presmoother;
    }
}

TEST(ParamsDecode, SolverSideAmg) {
    struct Case {
        const char *amg;
        bool discarded;
        const char *after;
        Int code;
    };
    const Case cases[] = {{"ilu", false, "ilu", 0}, {"amli", false, "amli", 1},
                          {"mg", false, "mg", 2},   {"mg", true, "ilu", 0},
                          {"amli", true, "ilu", 0}, {"multi", false, "ilu", 0},
                          {"", true, "ilu", 0}};
    for (const Case &c : cases) {
        FactorParams p;
        DSPDAMGinit(order<double>(3), &p);
        // With DISCARDA in this slot, "mg" and "amli" both fall back to "ilu" with code 0,
        // although the same texts are accepted under TAILOR.
        p.iparam[16] = c.discarded ? DISCARDA : TAILOR;
        p.amg = c.amg;
        DSPDAMGsetupparameters(order<double>(3), &p, 1);
        EXPECT_STREQ(p.amg, c.after) << c.amg << c.discarded;
        EXPECT_EQ(p.iparam[10], c.code) << c.amg << c.discarded;
    }
}

// Replacements point to constant texts; a replaced owned copy is released
// (LeakSanitizer reports it otherwise) and its bit cleared; other owned
// copies stay until release_option_texts.
TEST(ParamsDecode, OwnedTextsReplacedAndReleased) {
    FactorParams p;
    DSPDAMGinit(order<double>(4), &p);
    korvane::set_option_text(&p, korvane::kOwnSolver, "fsqmr");
    korvane::set_option_text(&p, korvane::kOwnAmg, "foo");
    korvane::set_option_text(&p, korvane::kOwnFCpart, "maybe");
    korvane::set_option_text(&p, korvane::kOwnTypetv, "static");
    korvane::set_option_text(&p, korvane::kOwnOrdering, "amd");
    // The new text is the very copy that is about to be released, so it has to be duplicated
    // before the old one is freed.
    korvane::set_option_text(&p, korvane::kOwnOrdering, p.ordering);  // replace by itself
    EXPECT_STREQ(p.ordering, "amd");
    EXPECT_EQ(p.owned_texts, korvane::kOwnSolver | korvane::kOwnAmg | korvane::kOwnFCpart |
                                 korvane::kOwnTypetv | korvane::kOwnOrdering);
    // The factor side replaces two of the owned texts: "maybe" is not "yes" and comes with a test
    // vector, so FCpart becomes "none", and the unknown "foo" becomes "ilu".
    DSPDAMGsetupparameters(order<double>(4), &p, 0);
    EXPECT_STREQ(p.FCpart, "none");
    EXPECT_STREQ(p.amg, "ilu");
    DSPDAMGsetupparameters(order<double>(4), &p, 1);
    EXPECT_STREQ(p.solver, "cg");
    // The solver side has replaced "fsqmr" by "cg", so three of the five bits are gone. The bits
    // left are those of the texts that were accepted unchanged.
    EXPECT_EQ(p.owned_texts, korvane::kOwnTypetv | korvane::kOwnOrdering);
    EXPECT_STREQ(p.typetv, "static");
    korvane::release_option_texts(&p);
    EXPECT_EQ(p.owned_texts, 0);
    // Released texts become null so that no pointer to freed memory remains. The solver text has
    // no ownership bit any more and keeps pointing to the constant "cg".
    EXPECT_EQ(p.typetv, nullptr);
    EXPECT_EQ(p.ordering, nullptr);
    EXPECT_STREQ(p.solver, "cg");
    // Still needed after the texts are gone, because typetv "static" made the factor side allocate
    // a test vector.
    DSPDAMGdeleteparameters(order<double>(4), &p);
}
