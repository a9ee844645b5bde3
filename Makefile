# Dravel: the 32-bit Windows DLL, the native Linux library, the stand-in host,
# the dravel tool and their tests. `make demo` installs what is missing,
# builds the tool and runs its demo; `make test` builds everything and runs
# every suite: natively, natively under sanitizers, and the Windows build
# under wine.

NATIVE_DEPS := cmake ninja-build g++ libgtest-dev libpng-dev
WIN32_DEPS := cmake ninja-build g++-mingw-w64-i686-posix
WINE_DEPS := wine wine32:i386
FUZZ_DEPS := cmake ninja-build clang libclang-rt-14-dev libpng-dev
FUZZ_SECONDS ?= 60
BENCH_DEPS := libbenchmark-dev libzimg-dev libswscale-dev ffmpeg
# The frei0r filter's header and the two hosts its tests run it in.
FREI0R_DEPS := ffmpeg melt frei0r-plugins-dev

DEMO_OUT ?= out
BENCH_ARGS ?=

.PHONY: all demo test test-native test-asan test-win32 test-valgrind fuzz dll native deps-native deps-win32 deps-wine deps-frei0r clean bench deps-bench

all: native dll

deps-native:
	@tools/install-deps.sh $(NATIVE_DEPS)
deps-win32:
	@tools/install-deps.sh $(WIN32_DEPS)
deps-wine:
	@tools/install-deps.sh $(WINE_DEPS)
deps-bench:
	@tools/install-deps.sh $(BENCH_DEPS)
deps-frei0r:
	@tools/install-deps.sh $(FREI0R_DEPS)

native: deps-native
	cmake --preset native
	cmake --build --preset native

dll: deps-win32
	cmake --preset win32 -DDRAVEL_BUILD_TESTS=OFF
	cmake --build --preset win32 --target dravel
	@echo "built build/win32/dravel.dll"

demo: deps-native
	cmake --preset native
	cmake --build --preset native --target dravel_cli
	build/native/dravel demo --out $(DEMO_OUT)

test-native: deps-frei0r native
	ctest --preset native

test-asan: deps-native deps-frei0r
	cmake --preset native-asan
	cmake --build --preset native-asan
	ctest --preset native-asan

test-win32: deps-win32 deps-wine
	cmake --preset win32 -DDRAVEL_BUILD_TESTS=ON -DDRAVEL_NATIVE_TOOL=$(CURDIR)/build/native/dravel
	cmake --build --preset win32
	tools/with-wine.sh ctest --preset win32

test-valgrind: native
	@tools/install-deps.sh valgrind
	tools/valgrind-suite.sh build/native

test: deps-native deps-frei0r deps-win32 deps-wine
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) test-valgrind
	$(MAKE) test-win32

# Every fuzz target for FUZZ_SECONDS each (clang's libFuzzer with the
# address and undefined-behaviour sanitizers).
fuzz:
	@tools/install-deps.sh $(FUZZ_DEPS)
	cmake --preset fuzz
	cmake --build --preset fuzz
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Release builds of their own. The 32-bit frame timer runs first under wine;
# the native benchmark's closing table then takes in its medians.
bench: deps-native deps-bench deps-win32 deps-wine
	cmake --preset bench-win32
	cmake --build --preset bench-win32 --target dravel_frame_timer
	tools/with-wine.sh wine build/bench-win32/dravel_frame_timer.exe --out build/bench-win32/frame_timer.txt
	cmake --preset bench
	cmake --build --preset bench --target dravel_bench
	build/bench/bench/dravel_bench --win32_results=build/bench-win32/frame_timer.txt $(BENCH_ARGS)
	cmake --build --preset bench --target dravel_cli && bench/tool_bench.sh build/bench/dravel build/bench/tool

clean:
	rm -rf build
