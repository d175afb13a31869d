# Thin wrapper over CMake. `make test` and `make demo` work on a fresh clone:
# each first has tools/deps.sh install the Debian packages it needs (or say
# how, when it cannot; ZQ_DEPS=print only says, ZQ_DEPS=off checks nothing).
BUILD ?= build
PREFIX ?= /usr/local
SANITIZE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package

.PHONY: all configure build test demo bench clean prototypes docs install package windows windows-dist wheel deps

# The groups of tools/deps.sh each target needs.
DEPS_demo = demo
DEPS_test = demo build tests panel
DEPS_package = demo build
DEPS_bench = demo bench
deps = @sh tools/deps.sh $(DEPS_$(1))

all: build

configure:
	cmake -S . -B $(BUILD) -DZQ_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# With ZQ_DEPS=print, demo, test, package and bench only say what they would install.
ifeq ($(ZQ_DEPS),print)
demo test package bench:
	@sh tools/deps.sh $(DEPS_$@)
else
# Builds only what the demo needs: the library, the simulator and the demo.
demo:
	$(call deps,demo)
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target zq5082-demo zq5082-sim
	@sh examples/run_demo.sh $(BUILD)

test:
	$(call deps,test)
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, from a Release build of its own (no tests), stripped:
# $(PACKAGE_BUILD)/package/zq5082drive_VERSION_ARCH.deb.
package:
	$(call deps,package)
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# Every benchmark program in one run; the comparison's query latencies go to
# $(BENCH_BUILD)/latency_samples.csv for bench/plot_latency.py.
bench:
	$(call deps,bench)
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_BENCH=ON -DZQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] && ZQ_BENCH_SAMPLES=$(BENCH_BUILD)/latency_samples.csv "$$b" || exit 1; done
endif

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Python wheel with the library and the simulator inside, in $(BUILD)/wheel/:
# pip install --no-index $(BUILD)/wheel/zq5082-*.whl needs nothing else.
wheel: build
	sh python/make_wheel.sh $(BUILD) $(BUILD)/wheel

# Rewrites, from the slot rows, the store's structs of the public header (first:
# the library is built with them), then from the family rows its
# command-family prototypes and the Python package's tables.
prototypes: configure
	cmake --build $(BUILD) -j $(JOBS) --target zq5082_store_header
	$(BUILD)/zq5082_store_header --write include/ZQ5082drive.h
	cmake --build $(BUILD) -j $(JOBS) --target zq5082_prototypes
	$(BUILD)/zq5082_prototypes --write include/ZQ5082drive.h
	$(BUILD)/zq5082_prototypes --write-python python/zq5082/_functions.py
	$(BUILD)/zq5082_prototypes --write-python-settings python/zq5082/_settings.py

# Writes, from the family rows, the reference of every command function:
# docs/reference.md and docs/reference.html (a test fails while they differ).
docs: configure
	cmake --build $(BUILD) -j $(JOBS) --target zq5082_reference
	$(BUILD)/zq5082_reference --write-md docs/reference.md
	$(BUILD)/zq5082_reference --write-html docs/reference.html

# ZQ5082drive.dll for x86_64 (build-win64) and i686 (build-win32) with their
# import libraries (MinGW and MSVC), the demo, the command-line tool and the simulator, cross-built with
# mingw-w64; the x86_64 build also has the test programs (WIN_TESTS=OFF leaves them out).
WIN_TESTS ?= ON
WIN_BUILD_TYPE ?= Release
WIN_TARGETS ?= ZQ5082drive zq5082-demo zq5082 zq5082-sim
windows:
	cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=$(WIN_BUILD_TYPE) -DZQ_BUILD_TESTS=$(WIN_TESTS) $(CMAKE_FLAGS)
	cmake --build build-win64 -j $(JOBS) --target $(WIN_TARGETS) $(if $(filter ON,$(WIN_TESTS)),unit_tests integration_tests)
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=$(WIN_BUILD_TYPE) -DZQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-win32 -j $(JOBS) --target $(WIN_TARGETS)

# The Windows kits in $(DIST)/: ZQ5082drive-VERSION-win64.zip and -win32.zip
# and an installer for each (-setup.exe, NSIS).
DIST ?= dist
VERSION ?= $(shell sed -n '/^project/s/.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
windows-dist: windows
	bash tools/windows/windows_dist.sh win64 build-win64 $(DIST) $(VERSION)
	bash tools/windows/windows_dist.sh win32 build-win32 $(DIST) $(VERSION)

# Installs (ZQ_DEPS=print: lists) the packages of the groups in GROUPS,
# e.g. `make deps GROUPS="demo build tests panel ci windows"`.
GROUPS ?= $(DEPS_test)
deps:
	@sh tools/deps.sh $(GROUPS)

clean:
	rm -rf build build-asan build-bench build-fuzz build-package build-win64 build-win32 dist
