# The two commands a fresh machine needs:
#   make demo   installs what is missing, builds, and runs the example exports
#   make test   installs what is missing, builds, and runs every test
#               (the Windows programs are cross-built and run under Wine)
# and for the Windows DLL alone:
#   make windows  cross-builds KestoRudezoDoro18.dll and the Windows test
#                 programs into build-win/ with mingw-w64
# Installing and packaging:
#   make install PREFIX=DIR   builds and installs into DIR (default /usr/local)
#   make package              the Debian package, in build/
#   make windows-package      the Windows kit, build-win/KestoRudezoDoro18-VERSION-win64.zip
BUILD ?= build
BUILD_WIN ?= build-win
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps deps-native build windows windows-package demo test bench install package clean

all: build

deps:
	scripts/install-deps

deps-native:
	scripts/install-deps --native

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

windows: deps
	cmake -D SOURCE=$(CURDIR) -D BUILD=$(abspath $(BUILD_WIN)) -P cmake/cross-build-windows.cmake

demo: deps-native
	$(MAKE) build
	scripts/demo $(BUILD)

test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-native
	$(MAKE) build
	$(BUILD)/bench/kesto_bench
	/usr/bin/python3 bench/process_bench.py --build $(BUILD)

install: deps-native
	$(MAKE) build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: deps-native
	$(MAKE) build
	cd $(BUILD) && cpack -G DEB

windows-package: windows
	cd $(BUILD_WIN) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(BUILD_WIN) out
