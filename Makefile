# A small driver over CMake. `make run` and `make test` do all the set-up.
PREFIX ?= /usr/local
ARCHIVE ?= sample/sample.zip
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need, installed when missing.
PACKAGES := cmake g++ make libgtest-dev libbenchmark-dev python3 \
            libncurses-dev tmux zip unzip

.PHONY: all deps build run test install format clean fuzz bench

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

# A minute of libFuzzer on each fuzz target (clang); not part of `make test`.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZIPSHOW_SANITIZE=ON -DZIPSHOW_FUZZ=ON -DZIPSHOW_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_walk fuzz_colours
	for target in fuzz_walk fuzz_colours; do \
		mkdir -p $(FUZZ_BUILD)/corpus-$$target && \
		./$(FUZZ_BUILD)/$$target -max_total_time=$(FUZZ_SECONDS) -max_len=70000 \
			$(FUZZ_BUILD)/corpus-$$target || exit 1; \
	done

# Times a release build against other ZIP listers; the archives are made once
# in ~/.cache/zipshow-bench.
RELEASE_BUILD := build-release
bench: deps
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DZIPSHOW_TESTS=OFF > /dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) > /dev/null
	@python3 bench/bench.py $(RELEASE_BUILD)/zipshow

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
