# Dravel: the 32-bit Windows DLL, the native Linux library, the stand-in host,
# the dravel tool and their tests. `make demo` installs what is missing,
# builds the tool and runs its demo; `make test` builds everything and runs
# every suite: natively, natively under sanitizers, and the Windows build
# under wine.

NATIVE_DEPS := cmake ninja-build g++ libgtest-dev libpng-dev libmpfr-dev
WIN32_DEPS := cmake ninja-build g++-mingw-w64-i686-posix
WINE_DEPS := wine wine32:i386
FUZZ_DEPS := cmake ninja-build clang libclang-rt-14-dev libpng-dev
FUZZ_SECONDS ?= 60
BENCH_DEPS := libbenchmark-dev libzimg-dev libswscale-dev

DEMO_OUT ?= out
BENCH_ARGS ?=

.PHONY: all demo test test-native test-asan test-win32 test-valgrind fuzz dll native deps-native deps-win32 deps-wine clean bench deps-bench

all: native dll

deps-native:
	@tools/install-deps.sh $(NATIVE_DEPS)
deps-win32:
	@tools/install-deps.sh $(WIN32_DEPS)
deps-wine:
	@tools/install-deps.sh $(WINE_DEPS)
deps-bench:
	@tools/install-deps.sh $(BENCH_DEPS)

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

test-native: native
	ctest --preset native

test-asan: deps-native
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

test: deps-native deps-win32 deps-wine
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

# Release builds of their own. The native and the 32-bit frame timer run
# first, in turn on one core (BENCH_CORE, the last by default) for
# BENCH_ROUNDS rounds; the native benchmark's closing table then pairs them.
BENCH_ROUNDS ?= 7
BENCH_CORE ?=
bench: deps-native deps-bench deps-win32 deps-wine
	cmake --preset bench-win32
	cmake --build --preset bench-win32 --target dravel_frame_timer
	cmake --preset bench
	cmake --build --preset bench --target dravel_bench dravel_frame_timer
	tools/with-wine.sh tools/paired-frame-timer.sh build/bench/bench/dravel_frame_timer \
	  build/bench-win32/dravel_frame_timer.exe build/bench $(BENCH_ROUNDS) $(BENCH_CORE)
	build/bench/bench/dravel_bench --native_rounds=build/bench/native-rounds.txt \
	  --win32_rounds=build/bench/win32-rounds.txt $(BENCH_ARGS)

clean:
	rm -rf build
