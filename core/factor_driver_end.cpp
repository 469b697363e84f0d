// End of a multilevel factorization: the shared factor storage is cut back
// to what the hierarchy uses, every level is pointed at its segment again,
// the storage actually needed goes back into the option elbow, the level
// count into every record, the caller's matrix gets its arrays back, and the
// copies of the coupling blocks that the solve phase reads are made.
#include <algorithm>

#include "core/alloc.h"
#include "core/coupling_copies.h"
#include "core/factor_driver_state.h"
#include "core/flags.h"
#include "core/params.h"
#include "core/solve_data.h"

namespace korvane::driver {

template <class R> Int finish_factorization(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    const Int *mem = st.memory.m;

    if (!(st.flags & KEEP_BUFFERS)) {
        param->jlu = realloc_array<Int>(param->jlu, mem[M_JLU_USED], "spdAMGfactor:jlu");
        param->njlu = mem[M_JLU_USED];
        param->alu = realloc_array<R>(param->alu, mem[M_ALU_USED], "spdAMGfactor:alu");
        param->nalu = mem[M_ALU_USED];
        const double peak = static_cast<double>(std::max(mem[M_JLU_PEAK], mem[M_ALU_PEAK]));
        param->elbow = static_cast<R>(peak / static_cast<double>(st.input_nnzp) + 0.0001);
        LevelRecordT<R> *rec = st.first;
        for (Int l = 1; l <= st.level && rec != nullptr; ++l, rec = rec->next) {
            const Int seg = st.delta[l - 1];
            if (rec->LU.ja != nullptr) {
                rec->LU.ja = param->jlu + seg;
                rec->LU.a = param->alu + seg;
            } else if (rec->nB > 0 && rec->prev != nullptr) {
                // dense factor; its row pointers lie in the previous segment
                rec->LU.a = param->alu + seg;
                rec->LU.ia = param->jlu + st.delta[l - 2] + rec->prev->nB;
            }
        }
    }
    // nothing stays lent outside a factorization
    param->ispare = nullptr;
    param->dspare = nullptr;
    param->nispare = param->ndspare = 0;
    st.delta = free_array(st.delta);

    TimingRecord timing;
    close_timing(st, timing);
    st.memory.m[M_IBUFF] = param->nibuff;
    st.memory.m[M_DBUFF] = param->ndbuff;

    for (LevelRecordT<R> *rec = st.first; rec != nullptr; rec = rec->next) rec->nlev = st.level;
    st.first->nlev = st.level;
    solve_data_prepare(st.first, param);

    restore_input_matrix(st);
    // nothing handed out at an interrupt stays valid
    if (param->tv == param->testvector) param->tv = nullptr;
    param->A = CsrMatrixT<R>();
    forget_snapshot(param);
    spd_amg_delete_parameters<R>(param);
    write_globals(&timing, &st.memory);
    // F^T by rows for the solve phase's parallel products
    coupling_copies_prepare(st.first);
    st.status = 0;
    return 0;
}

template Int finish_factorization<double>(DriverStateT<double> &);
template Int finish_factorization<float>(DriverStateT<float> &);

}  // namespace korvane::driver
