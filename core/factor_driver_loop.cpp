// Level loop of the multilevel factorization driver: opening a level, the
// reorder callbacks with their scaling context, the switch to final
// pivoting, the loop over the condition bound around the level kernel with
// its storage requests, the acceptance test, and the error exit.
#include <algorithm>
#include <new>
#include <type_traits>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/factor_driver_state.h"
#include "core/flags.h"
#include "factor/spd_level_kernel.h"

namespace korvane::driver {

template <class R> Int store_unfactored_last_level(DriverStateT<R> &st, Int nnz);

namespace {

constexpr Int kTestVectorBits = MILU | STATV | DYNTV;

enum class Context { First, Later, Final };

// Status of a reorder callback whose scaling met a zero row or column.
constexpr Int kZeroScaling = -5;

template <class R> void lend_free_tails(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    const Int seg = st.segment_start();
    param->ispare = param->jlu != nullptr ? param->jlu + seg : nullptr;
    param->dspare = param->alu != nullptr ? param->alu + seg : nullptr;
    param->nispare = st.fillcap;
    param->ndspare = st.fillcap;
}

template <class R> void set_identity(LevelRecordT<R> *rec, Int n) {
    for (Int i = 0; i < n; ++i) rec->p[i] = rec->invq[i] = i + 1;
}

// Appends (or, on level 1, reuses) the record of the next level and gives
// it unit scaling, the identity order and nB = n. The record is linked and
// counted only once it is initialised, so that the chain can always be
// released.
template <class R> void open_level(DriverStateT<R> &st) {
    const Int n = st.lm.nr;
    LevelRecordT<R> *rec = st.first;
    if (st.level > 0) {
        void *mem = MAlloc(static_cast<Int>(sizeof(LevelRecordT<R>)), "spdAMGfactor:current->next");
        rec = new (mem) LevelRecordT<R>();
        rec->prev = st.current;
    }
    rec->issingle = std::is_same_v<R, float> ? 1 : 0;
    rec->npartial = st.first->npartial;
    rec->n = n;
    rec->nB = n;
    rec->A = CsrMatrixT<R>();
    rec->LU = CsrMatrixT<R>();
    rec->F = CsrMatrixT<R>();
    rec->p = rec->invq = nullptr;
    rec->rowscal = rec->colscal = nullptr;
    rec->next = nullptr;
    rec->errorL = rec->errorU = rec->errorS = R(0);
    if (rec != st.first) st.current->next = rec;
    st.current = rec;
    st.level += 1;
    st.first->nlev = st.level;
    st.n = n;

    st.phase_start = user_seconds();
    rec->colscal = alloc_array<R>(n, "spdAMGfactor:current->colscal");
    std::fill_n(rec->colscal, n, R(1));
    rec->rowscal = rec->colscal;
    st.memory.m[M_SCAL] += n;
    rec->p = alloc_array<Int>(n, "spdAMGfactor:current->p");
    rec->invq = alloc_array<Int>(n, "spdAMGfactor:current->invq");
    set_identity(rec, n);
    st.memory.m[M_PERM] += 2 * n;
    rec->nB = n;
    lend_free_tails(st);
}

// Divides the level matrix by its scaling again (before a new callback
// scales it from scratch).
template <class R> void unscale_level_matrix(DriverStateT<R> &st) {
    const LevelRecordT<R> *rec = st.current;
    const Int *ia = st.lm.ia - 1;
    const Int *ja = st.lm.ja - 1;
    R *a = st.lm.a - 1;
    const R *rs = rec->rowscal - 1;
    const R *cs = rec->colscal - 1;
    for (Int i = 1; i <= st.n; ++i)
        for (Int k = ia[i]; k < ia[i + 1]; ++k) a[k] = a[k] / (rs[i] * cs[ja[k]]);
}

template <class R> void stop_reorder_timer(DriverStateT<R> &st) {
    const float elapsed = user_seconds() - st.phase_start;
    if (st.level == 1)
        st.timing[T_REORDER_FIRST] = elapsed;
    else
        st.timing[T_REORDER_LATER] += elapsed;
}

template <class R> Int call_reorder(DriverStateT<R> &st, ReorderCallbackT<R> cb, Context ctx) {
    if (cb == nullptr) return 0;
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    Int &so = param->iparam[IP_SCALEOPTIONS];
    switch (ctx) {
    case Context::First: so = (so & ~CONTEXT_LATER) | CONTEXT_FIRST; break;
    case Context::Later: so = (so & ~CONTEXT_FIRST) | CONTEXT_LATER; break;
    case Context::Final: so |= CONTEXT_FINAL; break;
    }
    lend_free_tails(st);
    const Int status = cb(st.lm, rec->rowscal, rec->colscal, rec->p, rec->invq, &rec->nB, param);
    so &= ~CONTEXT_MASK;
    // a scaling that met a zero row may have met a pivot <= 0 of the level
    if (status == kZeroScaling) note_diagonal_breakdown(st);
    return status;
}

// Final pivoting from now on: the reduction threshold of the last levels
// and the final callback on the unscaled level matrix.
template <class R> Int switch_to_final_pivoting(DriverStateT<R> &st) {
    LevelRecordT<R> *rec = st.current;
    st.reduction = st.param->dparam[DP_REDUCTIONFINAL];
    st.final_available = false;
    rec->nB = st.n;
    st.phase_start = user_seconds();
    Int status = 0;
    if (st.finalreorder != nullptr) {
        status = call_reorder(st, st.finalreorder, Context::Final);
    } else {
        // no final callback: the level stays unscaled in its own order
        std::fill_n(rec->colscal, st.n, R(1));
        set_identity(rec, st.n);
    }
    stop_reorder_timer(st);
    return status;
}

// One level-kernel call sequence: a fresh call, then one resumed call per
// storage request.
template <class R> Int run_level_kernel(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    ResumeStateT<R> &ks = st.kernel_state;
    Int n = st.n;
    Int irc = 0, ierr = 0;
    for (;;) {
        const Int seg = st.segment_start();
        Int fc = st.fillcap;
        spd_level_kernel<R>(&n, st.lm.a, st.lm.ja, st.lm.ia, st.lfil, st.droptol, &st.condest,
                            &rec->nB, &st.optbits, rec->p, rec->invq, param->alu + seg,
                            param->jlu + seg, &fc, param->dbuff, param->ibuff, &st.ndiscarded,
                            &st.reduction, param->testvector, &st.npartial, param->valuepartial,
                            &irc, &ierr, ks.istate, ks.rstate, ks.rstate2, ks.istate2);
        st.largest = std::max(st.largest, fc);
        if (irc <= 0) return ierr;
        const Int status = storage_request(st);
        if (status != 0) return status;
    }
}

// The condition-bound loop: the level is factored with c, 2c, 4c, ... until
// enough pivots are accepted or the bound reaches its limits.
template <class R> Int condition_loop(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    const Int nB0 = st.nB0;
    const R c_start = st.condest;
    st.largest = 0;
    const float t0 = user_seconds();
    st.condest = st.condest / R(2);
    bool first_attempt = true;
    Int status = 0;
    auto limits_allow = [&]() {
        return st.condest < R(1024) * st.condest0 && st.condest < R(16) * c_start;
    };
    do {
        rec->nB = nB0;
        status = 0;
        st.condest = R(2) * st.condest;
        if (st.level >= 2) st.optbits |= st.flags & DISCARDA;
        st.ndiscarded = 0;
        const Int *invq = rec->invq;
        if (st.optbits & kTestVectorBits) {
            R *tv = param->testvector;
            if (first_attempt) {
                for (Int i = 0; i < n; ++i) tv[i] = tv[i] / rec->colscal[i];
                st.tv_scaled = true;
            }
            for (Int i = 0; i < n; ++i) tv[n + invq[i] - 1] = tv[i];
        }
        if (param->indexvector != nullptr) {
            Int *ip = param->indexpartial;
            for (Int i = 0; i < n; ++i) ip[n + invq[i] - 1] = ip[i];
        }
        if (param->valuevector != nullptr) {
            R *vp = param->valuepartial;
            if (first_attempt) {
                for (Int i = 0; i < n; ++i) vp[i] = vp[i] * rec->colscal[i] * rec->colscal[i];
                st.vp_scaled = true;
            }
            for (Int i = 0; i < n; ++i) vp[n + invq[i] - 1] = vp[i];
        }
        status = run_level_kernel(st);
        first_attempt = false;
        if (status != 0) break;
    } while (static_cast<R>(nB0 - rec->nB) > st.reduction * static_cast<R>(nB0) && limits_allow());

    if (static_cast<R>(n - rec->nB) > st.condraise * static_cast<R>(nB0) && limits_allow())
        st.condest = R(2) * st.condest;
    if (st.level == 1) param->condest = std::max(st.condest, param->condest);
    // the kernel squeezed consumed input entries out in front of the segment
    st.delta[st.level - 1] -= st.ndiscarded;
    st.memory.m[M_JLU_USED] -= st.ndiscarded;
    st.memory.m[M_ALU_USED] -= st.ndiscarded;
    st.timing[T_LEVEL_KERNEL] += user_seconds() - t0;
    return status;
}

// The status of a level that has been finished with status: a NaN or Inf
// in what its record holds turns success into kNonFinite, a pivot <= 0
// into kNotPositive.
template <class R> Int checked_results(DriverStateT<R> &st, Int status) {
    if (status == 0 && !level_results_finite(st.current)) return kNonFinite;
    if (status == 0 && !level_pivots_positive(st)) return kNotPositive;
    return status;
}

template <class R> bool rejects_too_much(const DriverStateT<R> &st, Int nB0) {
    return static_cast<R>(nB0 - st.current->nB) > st.reduction * static_cast<R>(nB0) || nB0 == 0;
}

// Reorders the opened level and runs the level kernel on it; sets accepted
// when enough of the level was eliminated.
template <class R> Int reorder_and_factor(DriverStateT<R> &st, bool &accepted) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    st.tv_scaled = st.vp_scaled = false;

    ReorderCallbackT<R> cb = nullptr;
    Context ctx = Context::First;
    if (st.level == 1) {
        if (st.flags & REORDER_FIRST) cb = st.firstreorder;
    } else if ((st.flags & FINAL_PIVOTING) && !st.final_available) {
        cb = st.finalreorder;
        ctx = Context::Final;
    } else if (st.flags & REORDER_LATER) {
        cb = st.levelreorder;
        ctx = Context::Later;
    }
    Int status = call_reorder(st, cb, ctx);
    stop_reorder_timer(st);
    if (status != 0) return status;

    const bool may_switch = (st.flags & FINAL_PIVOTING) != 0;
    if ((static_cast<R>(n - rec->nB) > st.reduction * static_cast<R>(n) || rec->nB == 0) &&
        may_switch && st.final_available) {
        unscale_level_matrix(st);
        status = switch_to_final_pivoting(st);
        if (status != 0) return status;
    }

    st.nB0 = rec->nB;
    st.largest = 0;
    if (st.nB0 > 0) {
        status = condition_loop(st);
        if (status != 0) return status;
    }

    if (rejects_too_much(st, st.nB0) && may_switch && st.final_available) {
        if (st.tv_scaled) {
            R *tv = param->testvector;
            for (Int i = 0; i < n; ++i) tv[i] = tv[i] * rec->colscal[i];
            st.tv_scaled = false;
        }
        if (param->valuevector != nullptr && st.vp_scaled) {
            R *vp = param->valuepartial;
            for (Int i = 0; i < n; ++i) vp[i] = vp[i] / (rec->colscal[i] * rec->colscal[i]);
            st.vp_scaled = false;
        }
        unscale_level_matrix(st);
        status = switch_to_final_pivoting(st);
        if (status != 0) return status;
        st.nB0 = rec->nB;
        if (st.nB0 > 0) {
            status = condition_loop(st);
            if (status != 0) return status;
        }
    }

    st.memory.m[M_JLU_PEAK] = std::max(st.memory.m[M_JLU_PEAK], st.memory.m[M_JLU_USED] + st.largest);
    st.memory.m[M_ALU_PEAK] = std::max(st.memory.m[M_ALU_PEAK], st.memory.m[M_ALU_USED] + st.largest);
    accepted = !rejects_too_much(st, st.nB0);
    return 0;
}

}  // namespace

template <class R> void repoint_level_matrix(DriverStateT<R> &st) {
    if (!st.lm_in_buffers) return;
    st.lm.ia = st.param->jlu + st.lm_ia_pos;
    st.lm.ja = st.param->jlu + st.lm_ja_pos;
    st.lm.a = st.param->alu + st.lm_a_pos;
}

template <class R> Int grow_storage(DriverStateT<R> &st, Int incr) {
    FactorParamsT<R> *param = st.param;
    const Int limit = max_entries<R>();
    if (incr < 0 || incr > limit - param->njlu || incr > limit - param->nalu) return kStorageOverflow;
    const Int njlu = param->njlu + incr;
    param->jlu = realloc_array<Int>(param->jlu, njlu, "spdAMGfactor:jlu");
    param->njlu = njlu;
    const Int nalu = param->nalu + incr;
    param->alu = realloc_array<R>(param->alu, nalu, "spdAMGfactor:alu");
    param->nalu = nalu;
    st.fillcap += incr;
    // every finished level follows its segment
    LevelRecordT<R> *rec = st.first;
    for (Int l = 1; l <= st.level && rec != nullptr; ++l, rec = rec->next) {
        if (rec->LU.ja == nullptr) continue;
        rec->LU.ja = param->jlu + st.delta[l - 1];
        rec->LU.a = param->alu + st.delta[l - 1];
    }
    repoint_level_matrix(st);
    return 0;
}

template <class R> Int storage_request(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    param->elbow += st.elbow0;
    const double want = static_cast<double>(st.elbow0 * static_cast<R>(st.input_nnzp));
    if (!(want < static_cast<double>(max_entries<R>()))) return kStorageOverflow;
    Int incr = static_cast<Int>(want);
    // one step always covers the largest row a kernel can ask for at once
    incr = std::max(incr, st.input_n + 1);
    return grow_storage(st, incr);
}

template <class R> Int run_level_loop(DriverStateT<R> &st, bool resuming) {
    FactorParamsT<R> *param = st.param;
    for (;; resuming = false) {
        if (!resuming) {
            if (st.lm.nr <= 0) break;
            open_level(st);
            const Int n = st.n;
            const Int nnz = st.lm.ia[n] - 1;
            // a NaN or Inf is neither factored nor handed out at an interrupt
            if (!level_matrix_finite(st)) return error_exit(st, kNonFinite);
            if (dense_switch_applies(st, nnz)) {
                const Int status = checked_results(st, factor_dense_last_level(st, nnz));
                if (status != 0) return error_exit(st, status);
                break;
            }
            // a remainder made mostly of constrained unknowns is stored
            // unfactored as the last level
            if (static_cast<R>(st.npartial) >= st.partialfraction * static_cast<R>(n)) {
                const Int status = checked_results(st, store_unfactored_last_level(st, nnz));
                if (status != 0) return error_exit(st, status);
                break;
            }
            // a dynamic test vector stops the factorization at every other
            // opened level (core/factor_driver_resume.cpp)
            if ((st.optbits & MILU) && (st.optbits & DYNTV)) return interrupt_for_test_vector(st);
        }
        // a resumed factorization continues here
        param->interruptflag = 0;
        param->resumeflag = 0;

        bool accepted = false;
        Int status = reorder_and_factor(st, accepted);
        if (status != 0) return error_exit(st, status);
        if (accepted) {
            form_next_level(st);
            status = checked_results(st, 0);
            if (status != 0) return error_exit(st, status);
        } else {
            status = checked_results(st, factor_complete_last_level(st));
            if (status != 0) return error_exit(st, status);
            break;
        }
    }
    return finish_factorization(st);
}

template <class R> void restore_input_matrix(DriverStateT<R> &st) {
    const bool entries = st.input_nnzp > 1;
    if (st.saved_ia == nullptr || (entries && (st.saved_ja == nullptr || st.saved_a == nullptr))) {
        // no complete copy (its allocation failed): nothing was changed yet
        st.saved_ia = free_array(st.saved_ia);
        st.saved_ja = free_array(st.saved_ja);
        st.saved_a = free_array(st.saved_a);
        return;
    }
    const Int n = st.input_n;
    const Int nnz = std::max<Int>(st.saved_ia[n] - 1, 0);
    std::copy_n(st.saved_ia, n + 1, st.input->ia);
    std::copy_n(st.saved_ja, nnz, st.input->ja);
    std::copy_n(st.saved_a, nnz, st.input->a);
    st.saved_ia = free_array(st.saved_ia);
    st.saved_ja = free_array(st.saved_ja);
    st.saved_a = free_array(st.saved_a);
}

template <class R> void close_timing(DriverStateT<R> &st, TimingRecord &out) {
    for (int k = 0; k < 10; ++k) out.t[k] = st.timing[k];
    out.t[T_TOTAL] = user_seconds() - st.timing[T_TOTAL];
}

namespace {

// What every way out of a failed factorization releases: the coupling
// block of the current level (the release of the chain leaves the last
// level's F alone), the level offsets, the chain and the buffers; the
// caller's matrix gets its original arrays back.
template <class R> void release_failed(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    if (rec != nullptr) {
        rec->F.ia = free_array(rec->F.ia);
        rec->F.ja = free_array(rec->F.ja);
        rec->F.a = free_array(rec->F.a);
        rec->LU.ja = param->jlu != nullptr ? param->jlu + st.segment_start() : nullptr;
    }
    param->iparam[IP_SCALEOPTIONS] &= ~CONTEXT_MASK;
    restore_input_matrix(st);
    st.delta = free_array(st.delta);
    // a failed resumed factorization no longer waits: what its saved state
    // referred to is released here or with the chain
    forget_snapshot(param);
    param->interruptflag = 0;
    param->resumeflag = 0;
    param->tv = nullptr;
    param->A = CsrMatrixT<R>();
    spd_amg_delete<R>(st.first, param);
    param->ispare = nullptr;
    param->dspare = nullptr;
    param->nispare = param->ndspare = 0;
}

}  // namespace

template <class R> Int error_exit(DriverStateT<R> &st, Int status) {
    TimingRecord timing;
    close_timing(st, timing);
    release_failed(st);
    st.status = status;
    write_globals(&timing, &st.memory);
    return status;
}

template <class R> void release_after_exception(DriverStateT<R> &st) { release_failed(st); }

#define KORVANE_DRIVER_LOOP(R)                                          \
    template Int run_level_loop<R>(DriverStateT<R> &, bool);                \
    template Int error_exit<R>(DriverStateT<R> &, Int);                 \
    template void release_after_exception<R>(DriverStateT<R> &);        \
    template Int grow_storage<R>(DriverStateT<R> &, Int);               \
    template Int storage_request<R>(DriverStateT<R> &);                 \
    template void repoint_level_matrix<R>(DriverStateT<R> &);           \
    template void restore_input_matrix<R>(DriverStateT<R> &);           \
    template void close_timing<R>(DriverStateT<R> &, TimingRecord &);
KORVANE_DRIVER_LOOP(double)
KORVANE_DRIVER_LOOP(float)
#undef KORVANE_DRIVER_LOOP

}  // namespace korvane::driver
