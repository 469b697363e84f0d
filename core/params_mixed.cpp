// Option copy of a double parameter record into a single one.
#include "core/params_mixed.h"

namespace korvane {

// Assigns field by field, converting reals to float and sharing the text pointers. The owned_texts
// bits of the target stay as they are, so the target must own none of these texts on entry: a set
// bit would later free a text of the source, which must outlive the copy.
void narrow_options(const FactorParams &from, SFactorParams *to) {
    to->ordering = from.ordering;
    to->droptol = static_cast<float>(from.droptol);
    to->droptolS = static_cast<float>(from.droptolS);
    to->condest = static_cast<float>(from.condest);
    to->restol = static_cast<float>(from.restol);
    to->maxit = from.maxit;
    to->elbow = static_cast<float>(from.elbow);
    to->lfil = from.lfil;
    to->lfilS = from.lfilS;
    to->typetv = from.typetv;
    to->amg = from.amg;
    to->npresmoothing = from.npresmoothing;
    to->npostmoothing = from.npostmoothing;
    to->ncoarse = from.ncoarse;
    to->presmoother = from.presmoother;
    to->postsmoother = from.postsmoother;
    to->FCpart = from.FCpart;
    to->typecoarse = from.typecoarse;
    to->nrestart = from.nrestart;
    to->flags = from.flags;
    to->mixedprecision = from.mixedprecision;
    to->blockstructure = from.blockstructure;
    // Copied whole, so values already decoded into the arrays carry over without a second
    // decoding.
    for (int k = 0; k < 50; ++k) to->iparam[k] = from.iparam[k];
    for (int k = 0; k < 50; ++k) to->dparam[k] = static_cast<float>(from.dparam[k]);
}

}  // namespace korvane
