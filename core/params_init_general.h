// Defaults of the parameter record for general and for symmetric indefinite
// matrices of order A.nr (only nr is read). The records own no allocation
// afterwards: every buffer is NULL and every option text a constant.
#pragma once

#include "core/records.h"

extern "C" {
// flags 0x8ED1, GMRES, callbacks DGNLperm_mc64_amd / DGNLperm_amd / DGNLperm_pq.
void DGNLAMGinit(CsrMatrix A, FactorParams *param);
// flags 0x808E51, SQMR, callbacks DSYMperm_mc64_amd (first and later levels)
// and DSPDperm_pp.
void DSYMAMGinit(CsrMatrix A, FactorParams *param);
}
