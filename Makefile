# Front door of the build. `make demo` runs the main job on the simulated radio; `make test`
# builds and runs the test suite twice (plain, then with AddressSanitizer and
# UndefinedBehaviorSanitizer), then each fuzz target briefly on its corpus (clang builds
# them apart, in FUZZ_BUILD), then the Windows stage (`make test-windows`: the cross-built
# test programs, the window's among them, a whole upgrade by tessarin.exe under Wine, and the
# installer installed and uninstalled in a fresh Wine prefix). `make fuzz` runs each fuzz
# target until FUZZ_RUNS executions (ten million), at most FUZZ_SECONDS (two days) each, one
# target a core at a time: on the idle 2-core development machine that is from ten minutes
# (fuzz_srecord) to about five and a quarter hours (fuzz_codeplug), about seven and a half hours in all, a night;
# fuzz/README.md has each target's rate. All install what they need first. `make package`
# builds the Debian packages in BUILD/packages and checks them with lintian;
# `make screenshots` runs the windowed program under Xvfb against the simulated demo radio
# and saves its pictures in docs/screenshots (`make screenshots-windows`: the native Windows
# window's, under Wine, in docs/screenshots/windows). `make pty-faults` runs whole upgrades through
# `tessarin program` on the simulated radio on a pseudo-terminal, one line fault each. `make
# bench` runs the benchmarks (the firmware phase against the simulated radio on a
# pseudo-terminal takes several minutes); `make bench-radios` upgrades 1, 2, 4 and 8 simulated
# radios at once, one `tessarin program` each (about a quarter of an hour).
JOBS ?= $(shell nproc)
BUILD ?= build
# The cross build for 64-bit Windows (mingw-w64): `make build-windows` builds tessarin.exe
# and the window tessarin-gui.exe there, statically linked, so they run with no DLL beside them.
WINDOWS_BUILD ?= build-windows
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Executions each target runs under `make fuzz`, and the most seconds it may take for them.
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 172800
# Seconds each fuzz target runs under `make test`.
FUZZ_CI_SECONDS ?= 10

.PHONY: all deps build test test-plain test-asan test-fuzz fuzz-build fuzz build-windows test-windows demo-windows demo-windows-gui package-windows demo pty-faults package screenshots screenshots-windows bench bench-radios clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-windows: deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tessarin tessarin-gui

# The Windows stage of `make test`: the Windows build's test programs under Wine (the serial
# port's against a peer of the Linux build on a pseudo-terminal, the window's on an X display of
# their own under Xvfb, with the Linux build's packed kits), then the whole upgrade of
# `make demo-windows`, then `make package-windows` (its installer is proved in a fresh prefix).
test-windows: build build-windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_tests
	./scripts/windows-tests.sh $(BUILD) $(WINDOWS_BUILD)
	./scripts/windows-demo.sh $(BUILD) $(WINDOWS_BUILD)
	./scripts/package-windows.sh $(BUILD) $(WINDOWS_BUILD) $(WINDOWS_BUILD)/packages

# A whole upgrade (codeplug and patches) by tessarin.exe under Wine through a COM port mapped to
# the simulated radio's pseudo-terminal, proved equal to the same upgrade by the Linux tessarin.
demo-windows: build build-windows
	./scripts/windows-demo.sh $(BUILD) $(WINDOWS_BUILD)

# The window tessarin-gui.exe under Wine on this display, against the simulated radio on COM5
# (codeplug and patches): press Program by hand; the radio is then compared with the Linux
# upgrade's, as in `make demo-windows`.
demo-windows-gui: build build-windows
	./scripts/windows-window-demo.sh $(BUILD) $(WINDOWS_BUILD)

# In $(WINDOWS_BUILD)/packages: tessarin-<version>-win64.zip (tessarin.exe, tessarin-gui.exe,
# the demo kit, the simulated radio's profile and a README for Windows) and the installer
# tessarin-<version>-setup.exe of the same files, which is then installed, run and uninstalled
# in a fresh Wine prefix (scripts/windows-setup-test.sh).
package-windows: build build-windows
	./scripts/package-windows.sh $(BUILD) $(WINDOWS_BUILD) $(WINDOWS_BUILD)/packages

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARIN_SANITIZE=ON -DTESSARIN_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	      -DCMAKE_CXX_COMPILER=clang++ -DTESSARIN_FUZZ=ON -DTESSARIN_BENCH=OFF \
	      -DTESSARIN_FUZZ_SECONDS=$(FUZZ_CI_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

test-fuzz: deps
	@if command -v clang++ >/dev/null 2>&1; then \
	    $(MAKE) --no-print-directory fuzz-build && \
	    ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS); \
	else echo "clang++ not found: the fuzz targets are not run"; fi

fuzz: fuzz-build
	FUZZ_RUNS=$(FUZZ_RUNS) ./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test: test-plain test-asan test-fuzz test-windows

demo: build
	./scripts/demo.sh $(BUILD)

pty-faults: build
	./scripts/pty-faults.sh $(BUILD)

package: build
	rm -rf $(BUILD)/packages
	cd $(BUILD) && cpack -G DEB -B packages
	./scripts/finish-dbgsym.sh $(BUILD)/packages
	lintian --fail-on error,warning $(BUILD)/packages/*.deb $(BUILD)/packages/*.ddeb

screenshots: build
	./scripts/screenshots.sh $(BUILD) docs/screenshots

# The native Windows window's pictures (tessarin-gui-tour.exe under Wine and Xvfb, against the
# simulated demo radio in the tour's own process) in docs/screenshots/windows.
screenshots-windows: build build-windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tessarin-gui-tour
	./scripts/screenshots-windows.sh $(BUILD) $(WINDOWS_BUILD) docs/screenshots/windows

bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target files_bench upgrade_bench
	$(BUILD)/bench/files_bench
	$(BUILD)/bench/upgrade_bench

bench-radios: build
	./bench/multi-radio.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
