# Build wrapper around CMake.
#   make         release build into build/
#   make test    build, then every test through ctest
#   make run     build, then start rill with no argument (the calculator)
#   make asan    AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/, then ctest
#   make reference  the golden scripts and the manual's examples in reference
#                mode only (RILL_REFERENCE=1: no plans or per-line data kept);
#                make test runs them in both modes
#   make differential  random programs run in both modes, outputs compared
#   make bench   build and run the microbenchmarks
#   make fuzz    build the libFuzzer targets into build-fuzz/
#   make install PREFIX=/usr/local   (DESTDIR= for a staging directory)
#   make package the Debian package rill_VERSION_ARCH.deb, built in build-package/
#   make vsix    the VS Code extension editors/vscode/rill-VERSION.vsix (npm needed)

PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test run asan reference differential bench fuzz install package vsix clean

all: build

build:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

run: build
	./build/rill

asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRILL_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

reference: build
	cd build && ctest --output-on-failure -j $(JOBS) -L reference

differential: build
	python3 tests/differential.py build/rill --count 1500 --seed 1 --jobs $(JOBS)

bench:
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRILL_TESTS=OFF -DRILL_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	./build-bench/bench/rill_bench

fuzz:
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRILL_TESTS=OFF -DRILL_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# The program, its man page, the editor files and the manual, by the
# install rules of cmake/package.cmake.
install: build
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX)

package:
	@cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DRILL_TESTS=OFF >/dev/null
	@cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB
	cp build-package/rill_*.deb .

# The VS Code extension: its grammar is the TextMate grammar of editors/,
# its client vscode-languageclient from npm; skipped where npm is missing.
vsix:
	@if ! command -v npm >/dev/null 2>&1; then echo "make vsix: npm is not installed: skipped"; exit 0; fi; \
	mkdir -p editors/vscode/syntaxes && \
	cp editors/textmate/rill.tmLanguage.json editors/vscode/syntaxes/ && \
	cd editors/vscode && npm install --no-audit --no-fund --loglevel=error && \
	npx vsce package --allow-missing-repository --skip-license -o rill-0.1.0.vsix

clean:
	rm -rf build build-asan build-bench build-fuzz build-package
