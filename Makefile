# Thin wrapper over CMake. `make test` and `make demo` work on a fresh clone.
BUILD ?= build
PREFIX ?= /usr/local
SANITIZE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
BENCH_BUILD ?= build-bench

.PHONY: all configure build test demo bench clean prototypes install package

all: build

configure:
	cmake -S . -B $(BUILD) -DZQ_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack

# Rewrites, from the family rows, the command-family prototypes of the public
# header and the Python package's table of command functions.
prototypes: configure
	cmake --build $(BUILD) -j $(JOBS) --target zq5082_prototypes
	$(BUILD)/zq5082_prototypes --write include/ZQ5082drive.h
	$(BUILD)/zq5082_prototypes --write-python python/zq5082/_functions.py

demo: build
	@sh examples/run_demo.sh $(BUILD)

# Every benchmark program in one run; the comparison's query latencies go to
# $(BENCH_BUILD)/latency_samples.csv for bench/plot_latency.py.
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_BENCH=ON -DZQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] && ZQ_BENCH_SAMPLES=$(BENCH_BUILD)/latency_samples.csv "$$b" || exit 1; done

clean:
	rm -rf build build-asan build-bench build-fuzz
