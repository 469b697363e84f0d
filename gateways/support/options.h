// The option fields that the gateways exchange with the option mirror of a
// FactorParams record: name tables, reading a field into the record and
// writing the echo of a field from the record.
#pragma once

#include <string>

#include "core/records.h"
#include "mex.h"

namespace korvane::mex {

struct RealOption {
    const char *name;
    double FactorParams::*field;
};
struct IntOption {
    const char *name;
    Int FactorParams::*field;
};
struct TextOption {
    const char *name;
    const char *FactorParams::*field;
    OwnedText which;  // names the field for the ownership routines
};

// "elbow", "droptolS", "droptolc", "droptol", "condest", "restol", "damping",
// "contraction"
extern const RealOption kRealOptions[8];
// "lfilS", "lfil", "maxit", "npresmoothing", "npostmoothing", "ncoarse",
// "matching", "nrestart", "mixedprecision"
extern const IntOption kIntOptions[9];
// "amg", "presmoother", "postsmoother", "typecoarse", "typetv", "FCpart",
// "solver", "ordering"
extern const TextOption kTextOptions[8];

const RealOption *find_real_option(const char *name);
const IntOption *find_int_option(const char *name);
const TextOption *find_text_option(const char *name);

// Mirror value of a known numeric option (real or integer table) as a double.
bool mirror_number(const FactorParams *p, const char *name, double *value);

// First element of a known numeric option field as a double. Refuses (with
// an error naming the option) a value that is missing, not numeric or
// logical, complex, sparse or empty; with count set also NaN, infinities and
// values outside the 64-bit integer range.
double read_option_number(const mxArray *v, const char *name, bool count);

// Refuses, before anything reads them, the values of element 1 of opts that
// mean nothing for a known option, with an error naming the field and what
// it accepts: a text field that holds no text, a numeric field (the two
// flag keys included) that holds a text or a value read_option_number
// refuses, and droptol, droptolS or nrestart below 0, condest not above 0,
// restol outside (0, 1), NaN included where a range is stated.
void check_option_values(const mxArray *opts);

// Replaces the mirror text of opt by a record-owned copy of text (MAlloc,
// label) unless both are equal (full comparison).
void replace_option_text(FactorParams *p, const TextOption &opt, const std::string &text,
                         const char *label);

// Writes the field v of a known numeric option (real or integer table) into
// the record: reals as read (elbow must be finite), integers truncated toward
// zero (NaN and infinities refused). Other names are ignored.
void apply_numeric_option(FactorParams *p, const char *name, const mxArray *v);

// Echo of a numeric field with a known name: a zero array of the class and
// dimensions of v whose first element holds value (nothing when v is empty).
mxArray *numeric_echo(const mxArray *v, double value);

}  // namespace korvane::mex
