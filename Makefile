# Thin wrapper over CMake. `make test` and `make demo` work on a fresh clone.
BUILD ?= build
PREFIX ?= /usr/local
SANITIZE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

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

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build build-asan build-bench build-fuzz
