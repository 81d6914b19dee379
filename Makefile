# A small driver over CMake. `make run` and `make test` do all the set-up.
PREFIX ?= /usr/local
ARCHIVE ?= sample/sample.zip
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need, installed when missing.
# clang and libclang-rt-dev (libFuzzer for the default clang) build the fuzz
# targets; valgrind checks the optimised binary; zsh reads the zsh completion;
# zlib inflates nested archives; libbz2, liblzma, libzstd, ISA-L and
# libdeflate decode and check members' data (their static libraries);
# libcurl4-openssl-dev gives the headers and the soname of the libcurl that
# remote archives load; nginx (with a certificate made by openssl) is a
# server of the HTTP tests; libarchive-tools (bsdtar) writes fixtures.
PACKAGES := cmake g++ make libgtest-dev libbenchmark-dev python3 \
            libncurses-dev tmux zip unzip clang libclang-rt-dev valgrind zsh zlib1g-dev \
            libbz2-dev liblzma-dev libzstd-dev libisal-dev libdeflate-dev \
            libcurl4-openssl-dev nginx openssl libarchive-tools

.PHONY: all deps build run test install format clean fuzz bench

all: build

deps:
	@./tools/install-deps $(PACKAGES)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, and quietly: the configure and build output goes to a
# log that is shown only when they fail.
RUN_LOG := $(BUILD)/make-run.log
run: deps
	@mkdir -p $(BUILD)
	@{ test -f $(BUILD)/Makefile || \
	   cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo; } > $(RUN_LOG) 2>&1 && \
	 cmake --build $(BUILD) -j $(JOBS) --target zipshow >> $(RUN_LOG) 2>&1 || \
	 { cat $(RUN_LOG); exit 1; }
	@./$(BUILD)/zipshow "$(ARCHIVE)"

# Every test twice, on the optimised build and under ASan and UBSan, and the
# HTTP client's and the remote archives' (whose streams run a thread) and
# those of -t's workers under TSan in build-tsan/; then
# valgrind's memcheck on the optimised binary and 4 s of each fuzz target
# (clang, ASan and UBSan, in build-fuzz/; several at once), which fails on a crash or a broken promise about its output.
# tools/run-tests runs each step with its output in build/test-logs/, one
# line a step, and ends with one line that sums up.
FUZZ_TARGETS := $(basename $(notdir $(wildcard tests/fuzz/fuzz_*.cpp)))
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 4

# The checks of the sources' shape (includes point down the floors with no
# circle; files and functions a reader can hold) come first.
test: deps
	@./tools/check-layers
	@./tools/check-sizes
	@python3 tools/run-tests --jobs $(JOBS) --fuzz-seconds $(FUZZ_TEST_SECONDS)

# A minute of libFuzzer on each fuzz target.
fuzz: deps
	@python3 tools/run-tests --jobs $(JOBS) --fuzz-seconds $(FUZZ_SECONDS) --fuzz-only $(FUZZ_TARGETS)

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz build-tsan
