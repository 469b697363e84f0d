// Input of the profile drivers: a model matrix or a Matrix Market file named
// on the command line, then an optional repeat count.
//   NAME poisson2d M | poisson3d M | FILE.mtx   [repeats]
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/records.h"
#include "test_support.h"

namespace korvane::bench {

// Fills m and repeats from argv; false (after a message) on a bad command line.
inline bool profile_input(int argc, char **argv, const char *name, int default_repeats,
                          korvane::test::Csr &m, int &repeats) {
    using namespace korvane::test;
    if (argc < 3 && !(argc == 2 && std::strstr(argv[1], ".mtx"))) {
        std::fprintf(stderr, "usage: %s poisson2d M | poisson3d M | FILE.mtx [repeats]\n", name);
        return false;
    }
    const std::string what = argv[1];
    int arg = 2;
    if (what == "poisson2d") {
        const long s = std::atol(argv[arg++]);
        m = laplace2d(s, s);
    } else if (what == "poisson3d") {
        m = laplace3d(std::atol(argv[arg++]));
    } else if (!read_matrix_market(what, m)) {
        std::fprintf(stderr, "cannot read %s\n", what.c_str());
        return false;
    }
    repeats = argc > arg ? std::atoi(argv[arg]) : default_repeats;
    return true;
}

}  // namespace korvane::bench
