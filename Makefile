# Dravel: the 32-bit Windows DLL, the native Linux library, the stand-in host,
# the dravel tool and their tests. `make demo` installs what is missing,
# builds the tool and runs its demo; `make test` builds everything and runs
# every suite: natively, natively under sanitizers, and the Windows build
# under wine.

NATIVE_DEPS := cmake ninja-build g++ libgtest-dev libpng-dev
WIN32_DEPS := cmake ninja-build g++-mingw-w64-i686-posix
WINE_DEPS := wine wine32:i386

DEMO_OUT ?= out

.PHONY: all demo test test-native test-asan test-win32 dll native deps-native deps-win32 deps-wine clean

all: native dll

deps-native:
	@tools/install-deps.sh $(NATIVE_DEPS)
deps-win32:
	@tools/install-deps.sh $(WIN32_DEPS)
deps-wine:
	@tools/install-deps.sh $(WINE_DEPS)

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

test: deps-native deps-win32 deps-wine
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) test-win32

clean:
	rm -rf build
