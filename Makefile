# A small driver over CMake. `make run` and `make test` do all the set-up.
PREFIX ?= /usr/local
ARCHIVE ?= sample/sample.zip
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need, installed when missing.
PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev python3 \
            libncurses-dev tmux zip unzip locales

.PHONY: all deps build run test install format clean

all: build

deps:
	@./tools/install-deps $(PACKAGES)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zipshow $(ARCHIVE)

$(SANITIZE_BUILD)/Makefile:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZIPSHOW_SANITIZE=ON

# Every test twice: on the optimised build and under ASan and UBSan.
test: build $(SANITIZE_BUILD)/Makefile
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
