// Approximate minimum fill ordering on the quotient graph of elements and
// supervariables (element and aggressive absorption, mass elimination,
// supervariables found by hashing, approximate external degrees, in-place
// garbage collection), selecting by a fill score kept in buckets. Rows with
// a negative length are flagged: never selected, eliminated together last.
//
// Every argument is passed by pointer; arrays are 1-based in meaning (the
// pointer addresses entry 1), except bucketfirst, which addresses entry 0
// of its nbuckets+2 entries (0 .. nbuckets+1).
#pragma once

#include "core/records.h"

extern "C" {

// n nodes (the callers order fewer than 8 by the identity themselves; the
// routine accepts them), nbuckets >= n. lists holds the symmetric neighbour lists (no
// node in its own list) in 1 .. freepos-1 with room to spare up to iwsize;
// lstart/llen give each node's start and length (llen < 0 flags a row; a
// flagged row with an empty list has llen = -(n+1)). lstart, llen, lists
// are destroyed. On return with ncompress >= 0: nelem(i) = the position of
// node i, prevlink(k) = the node at position k, freepos = the peak use of
// lists, ncompress = the number of garbage collections. ncompress = -n or
// -n-1 reports an inconsistent structure; the permutation is then not set.
// svsize, extdeg, fillscore, nextlink, wmark (n each), bucketfirst: work.
void r2hamdf4_(Int *n, Int *nbuckets, Int *iwsize, Int *lstart, Int *freepos, Int *llen,
               Int *lists, Int *svsize, Int *nelem, Int *prevlink, Int *ncompress, Int *extdeg,
               Int *fillscore, Int *nextlink, Int *wmark, Int *bucketfirst);
}

namespace korvane {

// Score bucket of score s: s itself up to n, above n coarser buckets of
// width n/8 (at least 1), capped at nbuckets.
Int amf_bucket(Int n, Int nbuckets, Int s);

// A fill estimate divided by the supervariable size plus one, in single
// precision, rounded half away from zero; negative values give 0.
Int amf_score(float fill, Int nvi);

}  // namespace korvane
