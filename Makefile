# Thin wrapper around CMake. `make run` starts the editor, `make test` runs every test.
# Jobs at once: the CPUs this process may use (its affinity and its control
# group's CPU quota).
JOBS ?= $(shell "$(CURDIR)/scripts/usable-cpus")
# Tests at once, in every suite: most of them wait on time-outs and wire
# time, not on a core, so three a core keep it short on a small machine.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-asan test-tsan bench format format-check clean

all: build

deps:
	@./scripts/install-deps

build/build.ninja:
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

# The editor reads Kt840cfg.dll from the folder it starts in and writes its
# card files and tmp.dat there: RUN_DIR, which gets the sample configuration
# only where it has none (a user's own file is kept). It lies outside the
# build folders, so that no target here deletes a user's cards. Only the
# editor and the libraries it loads are built, no test program.
RUN_DIR ?= run
run: deps build/build.ninja
	cmake --build build -j $(JOBS) --target kt840crd
	@mkdir -p "$(RUN_DIR)"
	@[ -e "$(RUN_DIR)/Kt840cfg.dll" ] || cp sample/Kt840cfg.dll "$(RUN_DIR)/"
	cd "$(RUN_DIR)" && "$(CURDIR)/build/kt840crd" $(ARGS)

test: build
	cd build && ctest --output-on-failure -j $(TEST_JOBS)

build-asan/build.ninja:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=address $(CMAKE_FLAGS)

test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(TEST_JOBS)

build-tsan/build.ninja:
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=thread $(CMAKE_FLAGS)

# Threaded tests (everything without windows) under ThreadSanitizer; builds
# only their programs.
test-tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target nogui_tests
	cd build-tsan && ctest --output-on-failure -j $(TEST_JOBS) -L nogui

build-fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKT_FUZZ=ON $(CMAKE_FLAGS)

# Every fuzz harness for FUZZ_SECONDS each (FUZZ_JOBS at once), with clang's
# libFuzzer, ASan and UBSan; fuzz-ci: fixed runs and seed, the same coverage
# in every clone and run (FUZZ_CI_JOBS harnesses at once).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_CI_JOBS ?= 2
.PHONY: fuzz fuzz-ci
fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run-fuzz build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

fuzz-ci: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run-fuzz --ci build-fuzz $(FUZZ_CI_JOBS)

# Runs every benchmark and prints its figures.
bench: build
	@for b in build/bench/*_bench; do echo "== $$(basename $$b)"; $$b || exit 1; done

# The house style over every source: format-check fails when clang-format
# would change one, format applies it.
FORMAT_SOURCES = find platform plinth vrtools editor tests bench \
	\( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0

format-check: deps
	@$(FORMAT_SOURCES) | xargs -0 clang-format --dry-run -Werror \
	    || { echo "format-check: the sources above are not in the house style; 'make format' mends them"; exit 1; }

format: deps
	@$(FORMAT_SOURCES) | xargs -0 clang-format -i

# The build folders only: the run folder and its cards stay.
clean:
	rm -rf build build-asan build-tsan build-fuzz
