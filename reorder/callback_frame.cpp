// Message texts and context decoding of the reorder callback frame.
#include "reorder/callback_frame.h"

namespace korvane {

const char *const kRowScaleMessage = "ROWSCALE: a zero row...\n";
const char *const kColScaleMessage = "COLSCALE: a zero col...\n";
const char *const kSpdScaleMessage = "SPDCALE: a zero row/column...\n";
const char *const kSymScaleMessage = "SYMSCALE: a zero row/column...\n";
const char *const kSymScaleBuffLabel = "perm...:param->dbuff";

ScalingChoice scaling_choice(Int scaleoptions, Int scalenorms) {
    int shift_group = 0, shift_code = 0;
    switch (scaleoptions & CONTEXT_MASK) {
        case CONTEXT_LATER: shift_group = 3; shift_code = 5; break;
        case CONTEXT_FINAL: shift_group = 6; shift_code = 10; break;
        default: break;  // first level, or no context set
    }
    ScalingChoice c;
    c.code = (scalenorms >> shift_code) & 31;
    c.group = (scaleoptions >> shift_group) & 7;
    return c;
}

}  // namespace korvane
