// Ownership of the option-mirror texts. A text is either a constant (the
// defaults and the decoded replacements) or a heap copy owned by the record;
// the owned_texts bits tell which.
#include <cstring>

#include "core/alloc.h"
#include "core/params.h"

namespace korvane {

namespace {
// Keeps each option text paired with one bit that says whether the record must free it. Every
// replacement passes through set_constant_option_text, which frees an owned text before the
// pointer changes. This list drives the release, so an OwnedText value missing from it would leak
// its copy.
constexpr OwnedText kAllTexts[] = {kOwnOrdering,    kOwnTypetv, kOwnAmg,        kOwnPresmoother,
                                   kOwnPostsmoother, kOwnFCpart, kOwnTypecoarse, kOwnSolver};
}

// Returns a reference to the pointer itself, so callers can both read and replace the field.
template <class R> const char *&option_text_field(FactorParamsT<R> *param, OwnedText which) {
    switch (which) {
        case kOwnOrdering: return param->ordering;
        case kOwnTypetv: return param->typetv;
        case kOwnAmg: return param->amg;
        case kOwnPresmoother: return param->presmoother;
        case kOwnPostsmoother: return param->postsmoother;
        case kOwnFCpart: return param->FCpart;
        case kOwnTypecoarse: return param->typecoarse;
        case kOwnSolver: break;
    }
    return param->solver;
}

template <class R>
void set_constant_option_text(FactorParamsT<R> *param, OwnedText which, const char *constant) {
    const char *&field = option_text_field(param, which);
    // The bit decides, not the pointer: a literal must never reach FRee.
    if (param->owned_texts & which) FRee(const_cast<char *>(field));
    param->owned_texts &= ~static_cast<Int>(which);
    field = constant;
}

template <class R>
void set_option_text(FactorParamsT<R> *param, OwnedText which, const char *text, const char *label) {
    // A null text is stored as an owned empty string; "amd" has length 3 and takes 4 bytes.
    const std::size_t len = text ? std::strlen(text) : 0;
    // copy first: text may be the owned copy that is about to be replaced
    char *copy = static_cast<char *>(MAlloc(static_cast<std::int64_t>(len + 1), label));
    if (len) std::memcpy(copy, text, len);
    copy[len] = '\0';
    // Frees the old copy and clears the bit, so the bit can only be set after this call.
    set_constant_option_text(param, which, nullptr);
    option_text_field(param, which) = copy;
    param->owned_texts |= which;
}

// Owned texts become null while constants keep their pointers, so a second call frees nothing.
template <class R> void release_option_texts(FactorParamsT<R> *param) {
    for (OwnedText which : kAllTexts)
        if (param->owned_texts & which) set_constant_option_text(param, which, nullptr);
    param->owned_texts = 0;
}

#define KORVANE_INSTANTIATE(R)                                                              \
    template const char *&option_text_field<R>(FactorParamsT<R> *, OwnedText);              \
    template void set_constant_option_text<R>(FactorParamsT<R> *, OwnedText, const char *); \
    template void set_option_text<R>(FactorParamsT<R> *, OwnedText, const char *,           \
                                     const char *);                                         \
    template void release_option_texts<R>(FactorParamsT<R> *);
// The templates are defined in this source file, so other sources can link only against the types
// instantiated here.
KORVANE_INSTANTIATE(double)
KORVANE_INSTANTIATE(float)
#undef KORVANE_INSTANTIATE

}  // namespace korvane
