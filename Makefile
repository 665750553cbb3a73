# libvekg: the two commands of the README, and a few more.
#   make demo   install what is missing, build, render sample pictures into out/
#   make test   install what is missing, build twice (optimised, sanitizers), run every test
#   make www    serve the example status page (examples/www) on 127.0.0.1 until Ctrl-C
.PHONY: all deps deps-test build build-asan demo test clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= build/release
ASAN_DIR ?= build/asan
OUT ?= out
CMAKE_FLAGS ?=

# Debian packages each goal needs.
PKGS_BUILD := cmake make g++ pkg-config libpng-dev zlib1g-dev
PKGS_TEST := $(PKGS_BUILD) libgtest-dev pngcheck mandoc bash-completion
PKGS_BENCH := $(PKGS_BUILD) libbenchmark-dev libgd-dev valgrind
PKGS_WWW := busybox
PKGS_WWW_TEST := $(PKGS_WWW) chromium

all: build

deps:
	@sh tools/ensure-packages.sh $(PKGS_BUILD)

deps-test:
	@sh tools/ensure-packages.sh $(PKGS_TEST)

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	$(BUILD_DIR)/examples/vekg-demo $(OUT)

# The test programs' reports (GTEST_OUTPUT) give the list of skipped cases at the end.
REPORTS = gtest-reports
test: deps-test
	cmake -S . -B $(BUILD_DIR)-tests -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)-tests -j $(JOBS)
	rm -rf $(BUILD_DIR)-tests/$(REPORTS)
	cd $(BUILD_DIR)-tests && GTEST_OUTPUT=xml:$(abspath $(BUILD_DIR)-tests/$(REPORTS))/ \
	  ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVEKG_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	rm -rf $(ASAN_DIR)/$(REPORTS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 GTEST_OUTPUT=xml:$(abspath $(ASAN_DIR)/$(REPORTS))/ \
	  ctest --output-on-failure -j $(JOBS)
	@sh tools/list-skipped.sh $(BUILD_DIR)-tests/$(REPORTS) "optimised build"
	@sh tools/list-skipped.sh $(ASAN_DIR)/$(REPORTS) "ASan/UBSan build"

clean:
	rm -rf build $(OUT)

# The thread tests under ThreadSanitizer: the library and test_threads only.
TSAN_DIR ?= build/tsan
.PHONY: tsan
tsan: deps-test
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVEKG_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_threads
	cd $(TSAN_DIR) && TZ=UTC TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  sh $(CURDIR)/tools/no-aslr.sh tests/test_threads

.PHONY: test-cross fpu-count
test-cross:
	sh tools/test-cross.sh

# FPU instructions per graph on MIPS under qemu (bench/README.md), on the build of test-cross.
fpu-count:
	sh tools/count-fpu.sh

FUZZ_SECONDS ?= 60
.PHONY: fuzz memcheck
fuzz:
	@sh tools/ensure-packages.sh $(PKGS_BUILD) clang-14 libclang-rt-14-dev
	sh tools/fuzz.sh $(FUZZ_SECONDS)

memcheck: deps-test
	@sh tools/ensure-packages.sh valgrind
	sh tools/memcheck.sh

# Benchmarks of the graphs, their encode floor and the primitives (bench/README.md).
.PHONY: bench
# TARGET=mips: the week against its floor counted under qemu-mips (tools/bench-device.sh).
bench:
ifeq ($(TARGET),mips)
	@sh tools/ensure-packages.sh g++-mips-linux-gnu binutils-mips-linux-gnu qemu-user dpkg-dev xz-utils bzip2
	sh tools/bench.sh --target mips
else
	@sh tools/ensure-packages.sh $(PKGS_BENCH)
	sh tools/bench.sh
endif

# Install into PREFIX (default /usr/local) below DESTDIR, as packaging expects; into the live
# system as root it runs ldconfig (tools/after-install.sh).
PREFIX ?= /usr/local
.PHONY: install
install: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR)
	@sh tools/after-install.sh $(BUILD_DIR) '$(DESTDIR)'

# The example status page under BusyBox httpd; its browser test in headless Chromium
# (screenshot and results in $(BUILD_DIR)/www-test).
.PHONY: www test-www
www: build
	@sh tools/ensure-packages.sh $(PKGS_WWW)
	@sh examples/www/serve.sh run $(BUILD_DIR)/cli $(BUILD_DIR)/www

test-www: build
	@sh tools/ensure-packages.sh $(PKGS_WWW_TEST)
	sh examples/www/tests/test-www.sh $(BUILD_DIR)/cli $(BUILD_DIR)/www-test

# Mutation testing, not in CI (slow): each mutant of tools/mutants/*.txt (or of the lists in
# MUTANTS) applied in turn to a scratch copy under build/mutate, built and run through the
# release test suite; prints which test killed each and which survived.
MUTANTS ?=
.PHONY: mutate
mutate: deps-test
	python3 tools/mutate.py --jobs $(JOBS) $(MUTANTS)
# Release: the source tarball of a git commit (DIST_REF, default HEAD; version from the header),
# the Debian packages built from it (packaging/debian, lintian-clean, tried out), and the check
# that two builds of the same tree give the same library bytes.
DIST_REF ?= HEAD
DIST_DIR ?= build/dist
VERSION = $(shell sed -n 's/^\#define VEKG_VERSION_STRING "\(.*\)"$$/\1/p' include/vekg.h)
# CHECK=1 runs the test suite inside the package build as well.
PKGS_PACKAGE = dpkg-dev debhelper lintian $(if $(filter 1,$(CHECK)),$(PKGS_TEST),$(PKGS_BUILD))
.PHONY: dist package check-reproducible
dist:
	@sh tools/ensure-packages.sh git
	sh tools/make-dist.sh $(DIST_REF) $(DIST_DIR)

package: dist
	@sh tools/ensure-packages.sh $(PKGS_PACKAGE)
	sh tools/build-debs.sh $(DIST_DIR)/vekg-$(VERSION).tar.gz build/package

check-reproducible: deps
	sh tools/check-reproducible.sh
