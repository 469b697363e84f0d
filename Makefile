# make demo   build, then solve a demo system from Octave
# make test   build, then run every test (unit and end-to-end, then both again
#             against a build with AddressSanitizer and UBSan, then the tests of
#             the threaded code on several threads against a ThreadSanitizer
#             build with clang and LLVM's OpenMP, in build-tsan)
# make package  build the Octave package build/korvane-VERSION.tar.gz
# Each target installs the Debian packages it needs when they are missing.

PACKAGES := cmake make g++ libgtest-dev octave liboctave-dev libsuitesparse-dev libopenblas-dev \
  clang libclang-rt-dev libomp-dev
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
JOBS ?= $(shell env -u OMP_NUM_THREADS nproc)
OCTAVE := octave-cli --no-gui --norc --no-history --quiet
VERSION := $(shell sed -n 's/^project.korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The demo runs with the caller's thread count (all processors unless
# OMP_NUM_THREADS says otherwise); the tests set their counts themselves.
# The benchmark runs with one thread (OpenMP and BLAS), and ours a second
# time on KORVANE_BENCH_THREADS threads (default: the processors of the
# affinity mask) in a process of its own.
bench: export OMP_NUM_THREADS := 1
bench: export OPENBLAS_NUM_THREADS := 1
bench: export KORVANE_BENCH_THREADS ?= $(shell env -u OMP_NUM_THREADS nproc)

.PHONY: all deps build test demo bench package clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVANE_MEX=ON -DKORVANE_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKORVANE_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -j $(JOBS) --output-on-failure
	cd $(TSAN_BUILD) && ctest -j $(JOBS) --output-on-failure

# The demo's first line names the release: the version of the CMake project.
demo:
	@echo "korvane $(VERSION)"
	@$(MAKE) --no-print-directory build JOBS=$(JOBS)
	$(OCTAVE) --eval "addpath('$(BUILD)/mex'); addpath('bench'); demo_poisson"

package: build
	cmake --build $(BUILD) --target octave_package

bench: build
	$(OCTAVE) --eval "addpath('$(BUILD)/mex'); addpath('bench'); run_bench"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
