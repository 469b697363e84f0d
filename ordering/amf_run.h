// Run record of the approximate minimum fill ordering (r2hamdf4_): the
// caller's arrays shifted so that index i addresses entry i (head: entry
// b addresses bucket b), the counters of the run and its steps.
#pragma once

#include "core/records.h"

namespace korvane {

Int amf_bucket(Int n, Int nbuckets, Int s);

struct AmfRun {
    Int n = 0, nb = 0, iwsize = 0;
    // lstart, llen, lists, svsize, nelem, prevlink, extdeg, fillscore,
    // nextlink, wmark, bucketfirst
    Int *pe = nullptr, *len = nullptr, *iw = nullptr, *nv = nullptr, *elen = nullptr, *last = nullptr,
        *degree = nullptr, *score = nullptr, *next = nullptr, *w = nullptr, *head = nullptr;

    Int pfree = 0;              // first free position of iw
    Int mem = 0, maxmem = 0;    // positions in use, and their peak
    Int ncompress = 0;          // garbage collections
    Int wflag = 2, dmax = 0, mindeg = 0, nel = 0, nflag = 0;
    // the element of the current step: Lme at iw(pme1..pme2), its degree,
    // and whether it was built at pfree
    Int pme1 = 0, pme2 = -1, degme = 0;
    bool atfree = false;

    Int flagmark() const { return -nb - 1; }
    bool flagged(Int i) const { return degree[i] == flagmark(); }
    Int bucket(Int s) const { return amf_bucket(n, nb, s); }

    void push(Int i);    // on the front of the bucket of score[i]
    void remove(Int i);  // from the bucket of score[i]

    void initialise();
    // One elimination: 0, -n (no node left to select) or -n-1 (no room or
    // an inconsistent graph).
    Int eliminate_step();
    Int select();
    bool build_element(Int me, Int elenme);
    void element_overlaps();
    bool update_degrees(Int me);
    void detect_supervariables();
    Int update_scores();  // returns the number of variables left in Lme
    bool final_block();

    // Packs every list in use to the front of iw, then the part of the new
    // element written so far (start .. pfree-1) behind them; returns its
    // new start and moves pfree.
    Int collect(Int start);
    // The final positions into elen (the inverse permutation) and last.
    bool number();
};

}  // namespace korvane
