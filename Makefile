# The two commands a fresh machine needs:
#   make demo   installs what is missing, builds, and runs the example exports
#   make test   installs what is missing, builds, and runs every test
#               (the Windows programs are cross-built and run under Wine)
#   make fuzz   runs every fuzz target for FUZZ_SECONDS (60) seconds
# and for the Windows DLL alone:
#   make windows  cross-builds KestoRudezoDoro18.dll and the Windows test
#                 programs into build/windows/ with mingw-w64
# Installing and packaging:
#   make install PREFIX=DIR   builds and installs into DIR (default /usr/local)
#   make package              the Debian packages (library, -dev, tool), in build/
#   make windows-package      the Windows kit, build/windows/KestoRudezoDoro18-VERSION-win64.zip
BUILD ?= build
# The Windows cross build, inside the Linux build tree (the windows.* tests
# of make test use the same one).
BUILD_WIN ?= $(BUILD)/windows
# The caller's make -jN, else one job a core.
JOBS ?= $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc 2>/dev/null || echo 2))
# Where CI is set, every build treats a compiler warning as an error.
CI_CMAKE = $(if $(CI),-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# The clang builds: the tests under AddressSanitizer and UndefinedBehavior-
# Sanitizer with the fuzz targets, every fixed buffer a few bytes
# (KESTO_SMALL_BUFFERS) so that ordinary tables cross every boundary, and
# the concurrent-save tests under ThreadSanitizer.
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
FUZZ_SECONDS ?= 60
CLANG_CMAKE = CC=clang CXX=clang++ cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_BUILD_BENCH=OFF $(CI_CMAKE)
SAN_ENV = ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1
# What runs under TSan: the tests labelled "threads", those that say
# "Thread" in their names (tests/CMakeLists.txt).

PREFIX ?= /usr/local

.PHONY: all deps deps-native build windows windows-package demo test bench install package clean
.PHONY: sanitize asan asan-build tsan fuzz

all: build

deps:
	scripts/install-deps

deps-native:
	scripts/install-deps --native

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CI_CMAKE)

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

windows: deps
	cmake -D SOURCE=$(CURDIR) -D BUILD=$(abspath $(BUILD_WIN)) -D JOBS=$(JOBS) -P cmake/cross-build-windows.cmake

demo: deps-native
	$(MAKE) build
	scripts/demo $(BUILD)

test: deps
	$(MAKE) build
	cd $(BUILD) && CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) ctest --output-on-failure -j $(JOBS)
	$(MAKE) sanitize

# The sanitizer runs of make test: the Linux tests once more under ASan and
# UBSan (the windows.* tests build and run the DLL with mingw-w64 and Wine:
# not here), each fuzz target for 20 s beside them, and the concurrent saves
# under TSan.
sanitize: asan tsan

$(BUILD_ASAN)/Makefile: CMakeLists.txt
	$(CLANG_CMAKE) -B $(BUILD_ASAN) -DKESTO_SANITIZE=address,undefined -DKESTO_FUZZ=ON -DKESTO_SMALL_BUFFERS=ON

$(BUILD_TSAN)/Makefile: CMakeLists.txt
	$(CLANG_CMAKE) -B $(BUILD_TSAN) -DKESTO_SANITIZE=thread -DKESTO_BUILD_CLI=OFF

asan-build: $(BUILD_ASAN)/Makefile
	cmake --build $(BUILD_ASAN) -j $(JOBS)

asan: asan-build
	cd $(BUILD_ASAN) && $(SAN_ENV) FUZZ_SECONDS=20 ctest --output-on-failure -j $(JOBS) -E '^windows\.'

tsan: $(BUILD_TSAN)/Makefile
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L '^threads$$'

# Each fuzz target for FUZZ_SECONDS seconds (see tests/fuzz/CMakeLists.txt).
fuzz: deps
	$(MAKE) asan-build
	cd $(BUILD_ASAN) && $(SAN_ENV) FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j $(JOBS) -L fuzz

# The speed goals first (bench/goals.py: kesto txt and html against the
# floor program, kesto excel against libxlsxwriter, each ratio beside its
# goal), then the Linux benchmarks, then the exports of the DLL under Wine
# beside those of the Linux build (bench/windows_bench.py).
bench: deps
	$(MAKE) build
	/usr/bin/python3 bench/goals.py --build $(BUILD)
	$(BUILD)/bench/kesto_bench
	$(BUILD)/bench/kesto_capi_bench
	/usr/bin/python3 bench/process_bench.py --build $(BUILD)
	bench/xlsx_process.sh $(BUILD)
	$(MAKE) windows
	/usr/bin/python3 bench/windows_bench.py --build $(BUILD) --build-win $(BUILD_WIN)
	/usr/bin/python3 bench/python_workbook.py --build $(BUILD)

install: deps-native
	$(MAKE) build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: deps-native
	$(MAKE) build
	cd $(BUILD) && cpack -G DEB

windows-package: windows
	cd $(BUILD_WIN) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(BUILD_WIN) $(BUILD_ASAN) $(BUILD_TSAN) out
