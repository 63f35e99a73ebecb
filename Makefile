# zsfx — the Zorbex Self-Extractor. `make help` lists the targets.
SHELL := /bin/bash
HOST := build/host
WIN32 := build/win32
RELEASE := build/release
FUZZ := build/fuzz
JOBS ?= 2
PREFIX ?= /usr/local
export WINEDEBUG ?= -all

.PHONY: help deps host win32 build release install package demo test test-host test-e2e bench fuzz clean

help: ## list the targets
	@grep -E '^[a-z0-9-]+:.*## ' $(MAKEFILE_LIST) | sed 's/:.*## /\t/' | expand -t 12

deps: ## install what is missing from Debian's packages
	@scripts/install-deps

host: deps ## build the host tree (tools and tests, under ASan and UBSan)
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(HOST) -j$(JOBS)

win32: host ## build the win32 tree (zsfx.exe, uidriver.exe) and print the stub's size
	@cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DRESGEN_EXECUTABLE=$(CURDIR)/$(HOST)/tools/resgen/resgen \
	  -DZSFX_HOST_TREE=$(CURDIR)/$(HOST) -DZSFX_RELEASE_TREE=$(CURDIR)/$(RELEASE) >/dev/null
	@cmake --build $(WIN32) -j$(JOBS)

build: win32 ## build both trees

release: win32 ## build zsfx-build without sanitizers in the release tree (what install and package take)
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DZSFX_SANITIZE=OFF \
	  -DZSFX_TEMPLATE=$(CURDIR)/$(WIN32)/zsfx.exe >/dev/null
	@cmake --build $(RELEASE) -j$(JOBS) --target zsfx-build

install: release ## install zsfx-build, its man page and zsfx.exe under PREFIX (default /usr/local; DESTDIR honoured)
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip

package: release ## make a Debian package of the same, under /usr: build/release/zsfx_VERSION_ARCH.deb
	@cd $(RELEASE) && cpack -G DEB

demo: win32 ## build a self-extractor from the bundled sample and run it under Wine, unattended
	@scripts/demo

test: release ## build the trees and run every test suite
	@ctest --test-dir $(HOST) --output-on-failure -j$(JOBS)
	@if [ -f $(WIN32)/CTestTestfile.cmake ]; then ctest --test-dir $(WIN32) --output-on-failure -j$(JOBS); fi

bench: win32 ## build the release tree and run the benchmarks (docs/benchmarks.md)
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DZSFX_SANITIZE=OFF \
	  -DZSFX_TEMPLATE=$(CURDIR)/$(WIN32)/zsfx.exe >/dev/null
	@cmake --build $(RELEASE) -j$(JOBS)
	@if [ -x scripts/bench ]; then scripts/bench $(RELEASE); else echo "no benchmarks yet"; fi

fuzz: deps ## build the fuzzers with clang and run each for a bounded time (FUZZ_SECONDS, default 60)
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZSFX_SANITIZE=OFF -DZSFX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS)
	@if [ -x scripts/fuzz ]; then scripts/fuzz $(FUZZ) $${FUZZ_SECONDS:-60}; else echo "no fuzzers yet"; fi

clean: ## remove the build trees
	rm -rf build
