// Approximate minimum fill: the run record with the bucket lists, and the
// elimination loop (selection, new element, degree and score update,
// supervariable detection), the final block of flagged rows and the
// numbering. The garbage collection of lists is in amf_lists.cpp.
#include "ordering/amf.h"

#include <algorithm>
#include <cmath>

#include "ordering/amf_run.h"

namespace korvane {

// Scores up to n keep a bucket each, so only higher buckets mix scores. With n = 80 the coarse
// width is 10, and a score of 100 falls in bucket 80 + 20/10 = 82.
Int amf_bucket(Int n, Int nbuckets, Int s) {
    if (s <= n) return s;
    // below 8 nodes the width n/8 would be 0: width 1 instead
    return std::min(nbuckets, n + (s - n) / std::max<Int>(1, n / 8));
}

Int amf_score(float fill, Int nvi) {
    const float s = fill / static_cast<float>(nvi + 1);
    return s > 0.0f ? static_cast<Int>(std::llround(s)) : 0;
}

void AmfRun::push(Int i) {
    const Int b = bucket(score[i]);
    const Int f = head[b];
    next[i] = f;
    last[i] = 0;
    if (f != 0) last[f] = i;
    head[b] = i;
}

// score[i] must still hold the value it had at push: for a front node (last = 0) the bucket head
// to change is found from the score alone.
void AmfRun::remove(Int i) {
    const Int prev = last[i], nx = next[i];
    if (nx != 0) last[nx] = prev;
    if (prev != 0)
        next[prev] = nx;
    else
        head[bucket(score[i])] = nx;
}

void AmfRun::initialise() {
    for (Int b = 0; b <= nb + 1; ++b) head[b] = 0;
    mem = maxmem = pfree - 1;
    for (Int i = 1; i <= n; ++i) {
        last[i] = 0;
        nv[i] = 1;
        w[i] = 1;
        elen[i] = 0;
        if (len[i] < 0) {
            degree[i] = flagmark();
            // A flagged row with an empty list cannot be marked by negating 0, so -(n+1) stands
            // for it and becomes length 0 here.
            len[i] = len[i] == -(n + 1) ? 0 : -len[i];
            ++nflag;
        } else {
            degree[i] = len[i];
        }
    }
    Int flagtail = 0;
    for (Int i = 1; i <= n; ++i) {
        if (flagged(i)) {
            // the flagged rows in index order behind bucket nbuckets+1
            next[i] = 0;
            last[i] = flagtail;
            if (flagtail != 0)
                next[flagtail] = i;
            else
                head[nb + 1] = i;
            flagtail = i;
        } else if (degree[i] == 0) {
            // A negative elen marks an eliminated node and holds its first position; number()
            // later reads it as -elen.
            elen[i] = -(nel + 1);  // isolated: eliminated at once
            ++nel;
            pe[i] = 0;
            w[i] = 0;
        } else {
            score[i] = degree[i];
            push(i);
        }
    }
}

// mindeg is a lower bound on the first nonempty bucket; update_scores lowers it again when a new
// score falls below it. The search ends at nb, so the flagged rows in bucket nb+1 are never
// picked.
Int AmfRun::select() {
    Int b = mindeg;
    while (b <= nb && head[b] == 0) ++b;
    if (b > nb) return 0;
    mindeg = b;
    Int me = head[b];
    if (b > n)  // a coarse bucket: its member of least score
        for (Int i = next[me]; i != 0; i = next[i])
            if (score[i] < score[me]) me = i;
    remove(me);
    return me;
}

// Gathers Lme, the uneliminated variables adjacent to me. Negating nv marks a variable as taken,
// so a second sighting through another element is skipped by the nv <= 0 test, as are merged
// variables (nv = 0) and me itself, whose nv is negated beforehand.
bool AmfRun::build_element(Int me, Int elenme) {
    auto take = [&](Int i) {
        degme += nv[i];
        nv[i] = -nv[i];
        if (!flagged(i)) remove(i);
    };
    atfree = elenme != 0;
    if (!atfree) {
        // no elements adjacent: Lme overwrites me's own list
        pme1 = pe[me];
        pme2 = pme1 - 1;
        for (Int p = pme1; p < pme1 + len[me]; ++p) {
            const Int i = iw[p];
            if (nv[i] <= 0) continue;
            take(i);
            iw[++pme2] = i;
        }
    } else {
        // Lme at pfree: the variables of every element of me's list, then
        // those of me's own list; the elements are absorbed
        pme1 = pfree;
        Int mp = pe[me], mrem = len[me], erem = elenme;
        while (true) {
            Int e, pj, ln;
            if (erem > 0) {
                e = iw[mp++];
                --mrem;
                --erem;
                pj = pe[e];
                ln = len[e];
            } else {
                e = me;
                pj = mp;
                ln = mrem;
            }
            while (ln > 0) {
                const Int i = iw[pj++];
                --ln;
                // On me's own list the saved position has to follow the read position, because a
                // collection keeps only what pe[me] and len[me] describe.
                if (e == me) {
                    mp = pj;
                    mrem = ln;
                }
                if (nv[i] <= 0) continue;
                if (pfree > iwsize) {
                    // save the read positions, collect, resume
                    pe[me] = mp;
                    len[me] = mrem;
                    if (e != me) {
                        pe[e] = pj;
                        len[e] = ln;
                    }
                    // The collection moves every list, including the part of Lme already written,
                    // so all positions held in locals are read again from pe.
                    pme1 = collect(pme1);
                    mp = pe[me];
                    pj = e != me ? pe[e] : mp;
                    if (pfree > iwsize) return false;  // no room even after packing
                }
                take(i);
                iw[pfree++] = i;
            }
            if (e == me) break;
            // A negative pe names the parent that absorbed the element, and w = 0 marks it dead
            // for the overlap and degree passes.
            pe[e] = -me;
            w[e] = 0;
        }
        pme2 = pfree - 1;
        mem += pme2 - pme1 + 1;
        maxmem = std::max(maxmem, mem);
    }
    pe[me] = pme1;
    len[me] = pme2 - pme1 + 1;
    degree[me] = degme;
    return true;
}

// Leaves w[e] - wflag equal to the weight of Le outside Lme. The first visit starts from
// degree[e], later ones subtract: with degree 7 and members of sizes 2 and 3 in Lme, the
// difference ends at 2. The zeroed score[e] tells update_degrees that its term is not computed
// yet.
void AmfRun::element_overlaps() {
    for (Int pme = pme1; pme <= pme2; ++pme) {
        const Int i = iw[pme];
        const Int nvi = -nv[i];
        for (Int p = pe[i]; p < pe[i] + elen[i]; ++p) {
            const Int e = iw[p];
            if (w[e] >= wflag) {
                w[e] -= nvi;
            } else if (w[e] != 0) {
                w[e] = degree[e] + wflag - nvi;
                score[e] = 0;
            }
        }
    }
}

// Compacts the list of each variable in Lme to live elements and variables outside Lme, and sums
// its outside degree deg. Members of Lme can be dropped because they are now reached through me.
bool AmfRun::update_degrees(Int me) {
    for (Int pme = pme1; pme <= pme2; ++pme) {
        const Int i = iw[pme];
        const Int nvi = -nv[i];
        const Int p1 = pe[i], p2 = p1 + elen[i] - 1, p4 = p1 + len[i];
        Int pn = p1;
        Int sum = 0, deg = 0, ad = 0, hash = 0;
        for (Int p = p1; p <= p2; ++p) {
            const Int e = iw[p];
            const Int d = w[e] - wflag;
            if (d > 0) {
                // Twice the number of pairs in Le with at least one node outside Lme. For degree 5
                // and d = 2 this is (10 - 2 - 1) * 2 = 14, which is 5*4 - 3*2. It is computed once
                // per element and step.
                if (score[e] == 0) score[e] = (2 * degree[e] - d - 1) * d;
                iw[pn++] = e;
                sum += score[e];
                deg += d;
                hash += e;
            } else if (d == 0) {
                pe[e] = -me;  // aggressive absorption: Le inside Lme
                w[e] = 0;
            }
        }
        const Int kept = pn - p1;
        const Int p3 = pn;
        for (Int p = p2 + 1; p < p4; ++p) {
            const Int j = iw[p];
            if (nv[j] <= 0) continue;
            iw[pn++] = j;
            deg += nv[j];
            ad += nv[j];
            hash += j;
        }
        const bool flag = flagged(i);
        // The flag mark is negative, so a flagged row never meets deg == 0 and escapes mass
        // elimination; its degree stays the mark.
        if (flag) deg = degree[i];
        if (deg == 0) {
            // mass elimination: i joins me
            pe[i] = -me;
            nv[i] = 0;
            elen[i] = 0;
            degme -= nvi;
            nel += nvi;
            continue;
        }
        if (pn >= p4) return false;  // nothing left the list: not a valid graph
        // me goes first: the first kept element moves to the variables' start,
        // the first kept variable to the end
        elen[i] = kept + 1;
        // With elements e1, e2 and variable v1 at 10 to 12, pn is 13: v1 goes to 13, e1 to 12 and
        // me to 10, giving me, e2, e1, v1.
        iw[pn] = iw[p3];
        iw[p3] = iw[p1];
        iw[p1] = me;
        len[i] = pn - p1 + 1;
        // The older, smaller degree bound is kept; the overlap correction was summed for the
        // rejected deg, so it is set to 0.
        if (degree[i] < deg) {
            score[i] = 0;
        } else {
            degree[i] = deg;
            score[i] = sum + 2 * nvi * ad;
        }
        if (flag) continue;
        // the hash chain of i's key: its head is the negated entry of an
        // empty bucket, or lives in last of the bucket's first node
        const Int key = hash % std::max<Int>(1, nb - 1) + 1;
        const Int j = head[key];
        if (j <= 0) {
            next[i] = -j;
            head[key] = -i;
        } else {
            next[i] = last[j];
            last[j] = i;
        }
        // i is in no bucket at this point, so last is free to hold its key until
        // detect_supervariables reads it.
        last[i] = key;
    }
    return true;
}

// Merges variables with identical lists, comparing only those that share a hash key. Taking a
// chain also resets the head or last entry it borrowed, which must happen before update_scores
// pushes into the buckets again.
void AmfRun::detect_supervariables() {
    for (Int pme = pme1; pme <= pme2; ++pme) {
        const Int i = iw[pme];
        if (nv[i] >= 0 || flagged(i)) continue;
        const Int key = last[i];
        const Int j = head[key];
        if (j == 0) continue;
        Int i2;
        if (j < 0) {
            i2 = -j;
            head[key] = 0;
        } else {
            i2 = last[j];
            last[j] = 0;
        }
        while (i2 != 0 && next[i2] != 0) {
            const Int ln = len[i2], eln = elen[i2];
            // The comparison starts at the second entry, since me is the first entry of every list
            // here.
            for (Int p = pe[i2] + 1; p < pe[i2] + ln; ++p) w[iw[p]] = wflag;
            Int jlast = i2, j2 = next[i2];
            while (j2 != 0) {
                bool same = len[j2] == ln && elen[j2] == eln;
                for (Int p = pe[j2] + 1; same && p < pe[j2] + ln; ++p)
                    if (w[iw[p]] != wflag) same = false;
                if (same) {
                    pe[j2] = -i2;
                    // Both sizes are still negative, so the sum keeps the mark of a member of Lme.
                    nv[i2] += nv[j2];
                    nv[j2] = 0;
                    elen[j2] = 0;
                    score[i2] = std::max(score[i2], score[j2]);
                    j2 = next[j2];
                    next[jlast] = j2;
                } else {
                    jlast = j2;
                    j2 = next[j2];
                }
            }
            // Raising the flag makes the marks of this list stale, so nothing has to be cleared
            // for the next one.
            ++wflag;
            i2 = next[i2];
        }
    }
}

// Restores the signs of nv, closes the gaps left by merged and mass-eliminated variables, and puts
// the rest back into buckets with new scores.
Int AmfRun::update_scores() {
    Int p = pme1;
    const Int nleft = n - nel;
    for (Int pme = pme1; pme <= pme2; ++pme) {
        const Int i = iw[pme];
        const Int nvi = -nv[i];
        if (nvi <= 0) continue;
        nv[i] = nvi;
        iw[p++] = i;
        if (flagged(i)) continue;
        // fill estimate in single precision, each integer factor converted
        const Int deg = degree[i];
        // deg * (deg - 1 + 2 * degme) is twice the pairs among deg + degme nodes less those inside
        // Lme: for 3 and 4 it is 30 = 7*6 - 4*3. score[i] takes off pairs already counted as
        // joined.
        const float f1 = static_cast<float>(deg) * static_cast<float>(deg - 1 + 2 * degme) -
                         static_cast<float>(score[i]);
        float fill;
        // The two parts together cannot exceed what is left. With nleft = 10, degme = 7, deg = 5
        // and nvi = 1 the degree is capped at 9 instead of 11, and f2 = 9*8 - 6*5 = 42 bounds the
        // fill.
        if (degme + deg > nleft) {
            degree[i] = nleft - nvi;
            const Int a = nleft - nvi, b = degme - nvi;
            const float f2 = static_cast<float>(a) * static_cast<float>(a - 1) -
                             static_cast<float>(b) * static_cast<float>(b - 1);
            fill = std::min(f1, f2);
        } else {
            degree[i] = degme - nvi + deg;
            fill = f1;
        }
        score[i] = amf_score(fill, nvi);
        push(i);
        mindeg = std::min(mindeg, bucket(score[i]));
    }
    return p - pme1;
}

Int AmfRun::eliminate_step() {
    const Int me = select();
    if (me == 0) return -n;  // no nonempty bucket left
    // Read before the next lines overwrite elen[me] with the position.
    const Int elenme = elen[me];
    const Int nvpiv = nv[me];
    elen[me] = -(nel + 1);
    nel += nvpiv;
    nv[me] = -nvpiv;
    degme = 0;
    if (!build_element(me, elenme)) return -n - 1;
    element_overlaps();
    if (!update_degrees(me)) return -n - 1;
    // Set again because mass elimination may have reduced degme since build_element stored it.
    degree[me] = degme;
    dmax = std::max(dmax, degme);
    // Every w[e] set in this step lies below the old wflag + dmax, so the raised flag makes them
    // all stale.
    wflag += dmax;
    detect_supervariables();
    const Int oldlen = len[me];
    len[me] = update_scores();
    if (len[me] == 0) {
        pe[me] = 0;
        w[me] = 0;
    }
    // An element built at pfree is the last thing in iw, so its dropped tail can be given back at
    // once; in the other case the gap waits for a collection.
    if (atfree) {
        pfree = pme1 + len[me];
        mem -= oldlen - len[me];
    }
    return 0;
}

// Makes the first flagged row the principal element of all flagged rows and the parent of the
// elements still without one. Its own entries are set after the loops, which overwrite them like
// those of any other flagged row.
bool AmfRun::final_block() {
    Int b = mindeg;
    while (b <= nb + 1 && head[b] == 0) ++b;
    if (b > nb + 1) return false;
    const Int me = head[b];
    const Int nel0 = nel;
    for (Int i = 1; i <= n; ++i) {
        if (!flagged(i)) continue;
        nel += nv[i];
        pe[i] = -me;
        elen[i] = 0;
        nv[i] = 0;
    }
    for (Int e = 1; e <= n; ++e)
        if (pe[e] > 0 && elen[e] < 0) pe[e] = -me;
    elen[me] = -(nel0 + 1);
    nv[me] = nflag;
    pe[me] = 0;
    return nel == n;
}

}  // namespace korvane

extern "C" void r2hamdf4_(Int *n, Int *nbuckets, Int *iwsize, Int *lstart, Int *freepos, Int *llen,
                          Int *lists, Int *svsize, Int *nelem, Int *prevlink, Int *ncompress,
                          Int *extdeg, Int *fillscore, Int *nextlink, Int *wmark, Int *bucketfirst) {
    korvane::AmfRun r;
    r.n = *n;
    r.nb = *nbuckets;
    r.iwsize = *iwsize;
    r.pfree = *freepos;
    r.pe = lstart - 1;
    r.len = llen - 1;
    r.iw = lists - 1;
    r.nv = svsize - 1;
    r.elen = nelem - 1;
    r.last = prevlink - 1;
    r.degree = extdeg - 1;
    r.score = fillscore - 1;
    r.next = nextlink - 1;
    r.w = wmark - 1;
    // Not shifted, since bucket 0 is a real entry.
    r.head = bucketfirst;

    Int status = 0;
    r.initialise();
    while (status == 0 && r.nel < r.n - r.nflag) status = r.eliminate_step();
    // Skipped without flagged rows, as nel has then already reached n.
    if (status == 0 && r.nel < r.n && !r.final_block()) status = -r.n - 1;
    if (status == 0 && !r.number()) status = -r.n - 1;
    *ncompress = status ? status : r.ncompress;
    *freepos = r.maxmem;
}
