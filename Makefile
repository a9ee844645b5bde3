# Dravel: the 32-bit Windows DLL, the native Linux library, the stand-in host,
# the dravel tool and their tests. `make demo` installs what is missing,
# builds the tool and runs its demo; `make test` builds everything and runs
# every suite: natively, natively under sanitizers, the Windows build under
# wine, then the native suite under valgrind. Each target checks, in one
# round, the packages it needs (tools/install-deps.sh has the lists); ./run
# does the same for machines without make. `make install` builds the native
# tool and filter and installs them under PREFIX (default /usr/local), staged
# below DESTDIR when that is given, as CMake projects do.

FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local
DESTDIR ?=

DEMO_OUT ?= out
BENCH_ARGS ?=

.PHONY: all demo test test-native test-asan test-win32 test-valgrind fuzz dll native install clean bench
DEPS := deps-demo deps-native deps-dll deps-test deps-test-win32 deps-test-valgrind deps-bench deps-fuzz
.PHONY: $(DEPS)

all: native dll

$(DEPS): deps-%:
	@tools/install-deps.sh $*

native: deps-native
	cmake --preset native
	cmake --build --preset native

# A build that is there is only brought up to date, never configured again:
# after a user's `make native`, `sudo make install` then leaves nothing of
# root's in it but the install manifest.
install: deps-native
	@test -f build/native/CMakeCache.txt || cmake --preset native
	cmake --build --preset native
	DESTDIR="$(DESTDIR)" cmake --install build/native --strip --prefix "$(PREFIX)"

dll: deps-dll
	cmake --preset win32 -DDRAVEL_BUILD_TESTS=OFF
	cmake --build --preset win32 --target dravel
	@echo "built build/win32/dravel.dll"

demo: deps-demo
	cmake --preset native
	cmake --build --preset native --target dravel_cli
	build/native/dravel demo --out $(DEMO_OUT)

test-native: native
	ctest --preset native

test-asan: deps-native
	cmake --preset native-asan
	cmake --build --preset native-asan
	ctest --preset native-asan

test-win32: deps-test-win32
	cmake --preset win32 -DDRAVEL_BUILD_TESTS=ON -DDRAVEL_NATIVE_TOOL=$(CURDIR)/build/native/dravel
	cmake --build --preset win32
	tools/with-wine.sh ctest --preset win32

test-valgrind: deps-test-valgrind native
	tools/valgrind-suite.sh build/native

test: deps-test
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) test-win32
	$(MAKE) test-valgrind

# Every fuzz target for FUZZ_SECONDS each (clang's libFuzzer with the
# address and undefined-behaviour sanitizers).
fuzz: deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Release builds of their own. The native and the 32-bit frame timer run
# first, in turn on one core (BENCH_CORE, the last by default) for
# BENCH_ROUNDS rounds, then on 1, 2 and 4 threads on four cores
# (BENCH_THREAD_CORES, a taskset list, the last four by default) and on the
# default threads with every core; the native benchmark's closing table
# then pairs them. Then the tool beside ffmpeg, the frei0r filter's pixel
# conversion level by level, and the filter in ffmpeg beside ffmpeg's own
# crop and scale on one core and on four.
BENCH_ROUNDS ?= 7
BENCH_CORE ?=
BENCH_THREAD_CORES ?=
bench: deps-bench
	cmake --preset bench-win32
	cmake --build --preset bench-win32 --target dravel_frame_timer
	cmake --preset bench
	cmake --build --preset bench --target dravel_bench dravel_frame_timer
	tools/with-wine.sh tools/paired-frame-timer.sh build/bench/bench/dravel_frame_timer \
	  build/bench-win32/dravel_frame_timer.exe build/bench $(BENCH_ROUNDS) "$(BENCH_CORE)" "$(BENCH_THREAD_CORES)"
	build/bench/bench/dravel_bench --native_rounds=build/bench/native-rounds.txt \
	  --win32_rounds=build/bench/win32-rounds.txt $(BENCH_ARGS)
	cmake --build --preset bench --target dravel_cli && bench/tool_bench.sh build/bench/dravel build/bench/tool
	cmake --build --preset bench --target dravel_frei0r dravel_frei0r_pixels_bench
	build/bench/bench/dravel_frei0r_pixels_bench
	bench/frei0r_bench.sh build/bench/frei0r build/bench/frei0r-bench

clean:
	rm -rf build
