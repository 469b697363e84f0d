// Flexible GMRES: the GMRES core run in its flexible form, with the state of
// one run in static storage (one run at a time per process).
#include "solve/gmres.h"

extern "C" void dfgmres_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                         double *work) {
    static korvane::GmresState<double> state;
    korvane::gmres_run(state, true, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
