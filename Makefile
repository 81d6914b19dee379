# A small driver over CMake. `make run` and `make test` do all the set-up.
PREFIX ?= /usr/local
ARCHIVE ?= sample/sample.zip
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need, installed when missing.
# clang and libclang-rt-dev (libFuzzer for the default clang) build the fuzz
# targets; valgrind checks the optimised binary.
PACKAGES := cmake g++ make libgtest-dev libbenchmark-dev python3 \
            libncurses-dev tmux zip unzip clang libclang-rt-dev valgrind

.PHONY: all deps build run test install format clean fuzz bench

all: build

deps:
	@./tools/install-deps $(PACKAGES)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, without make's chatter; errors still show.
run: deps $(BUILD)/Makefile
	@cmake --build $(BUILD) -j $(JOBS) --target zipshow -- --no-print-directory -s
	@./$(BUILD)/zipshow $(ARCHIVE)

$(SANITIZE_BUILD)/Makefile:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZIPSHOW_SANITIZE=ON

# The fuzz targets: clang with ASan and UBSan, seeded with archives of the
# kinds the program tests list. max_len reaches past the scan's first block.
FUZZ_BUILD := build-fuzz
FUZZ_TARGETS := fuzz_walk fuzz_plain_writer fuzz_stream_walk fuzz_colours
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 30
FUZZ_OPTIONS := -max_len=600000 -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
                -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/

$(FUZZ_BUILD)/Makefile: | deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZIPSHOW_SANITIZE=ON -DZIPSHOW_FUZZ=ON -DZIPSHOW_TESTS=OFF

FUZZ_SEEDS := $(FUZZ_BUILD)/seeds
seeds_fuzz_walk := $(FUZZ_SEEDS)
seeds_fuzz_plain_writer := $(FUZZ_SEEDS)-plain
seeds_fuzz_stream_walk := $(FUZZ_SEEDS)-stream

# Runs target $(1) for $(2) seconds on its corpus (and its seeds, if any). The
# log goes to a file: on failure its end is shown (the report and the input
# saved), on success the final stats (executions per second and in all).
define fuzz_run
	$(if $(seeds_$(1)),rm -rf $(seeds_$(1)) && python3 tests/fuzz/make_seeds.py $(seeds_$(1)))
	mkdir -p $(FUZZ_BUILD)/corpus-$(1)
	@echo "fuzzing $(1) for $(2) s (log: $(FUZZ_BUILD)/$(1).log)"
	@./$(FUZZ_BUILD)/$(1) $(FUZZ_OPTIONS) -max_total_time=$(2) \
		$(FUZZ_BUILD)/corpus-$(1) $(seeds_$(1)) > $(FUZZ_BUILD)/$(1).log 2>&1 || \
		{ tail -n 200 $(FUZZ_BUILD)/$(1).log; echo "$(1) failed: see $(FUZZ_BUILD)/$(1).log"; exit 1; }
	@grep '^stat::' $(FUZZ_BUILD)/$(1).log
endef

# The checks of the sources' shape (includes point down the floors with no
# circle; files and functions a reader can hold), then every test twice, on
# the optimised build and under ASan and UBSan; then memcheck on the optimised
# binary and 30 s of the walk's fuzz target. The fuzz build is made before the
# tests so that only the run comes after them.
test: build $(SANITIZE_BUILD)/Makefile $(FUZZ_BUILD)/Makefile
	./tools/check-layers
	./tools/check-sizes --being-split app/walk.cpp --being-split screen/list_viewer.cpp:view_list
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_walk
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)
	ZIPSHOW=$(CURDIR)/$(BUILD)/zipshow PYTHONDONTWRITEBYTECODE=1 python3 tests/program/memcheck.py
	$(call fuzz_run,fuzz_walk,$(FUZZ_TEST_SECONDS))

# A minute of libFuzzer on each fuzz target.
fuzz: deps $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	$(foreach target,$(FUZZ_TARGETS),$(call fuzz_run,$(target),$(FUZZ_SECONDS))
	)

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
