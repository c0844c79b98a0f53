# The two commands of the README, and the few around them. Every target installs what is missing first.
#   make run    build and start the browser
#   make test   build and run every test (SANITIZE=ON adds AddressSanitizer and UBSan)
#   make bench  build and run the benchmarks
#   make test-threads  the tests of libraries that share state between threads, under ThreadSanitizer
#   make check  the house rules CI holds: formatting, library layers, names, every source and header compiling alone

export CORVANE_CACHE_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/corvane
SANITIZE ?= OFF
BUILD_DIR ?= $(if $(filter ON,$(SANITIZE)),build-sanitize,build)
JOBS ?= $(shell nproc)

CMAKE_FLAGS := -G Ninja \
  -DCORVANE_SQLITE_DIR=$(CORVANE_CACHE_DIR)/sqlite-amalgamation \
  -DCORVANE_SANITIZE=$(SANITIZE)

.PHONY: setup configure build run test test-threads bench check format clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the browser and what it links, not the tests.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane
	@$(BUILD_DIR)/src/corvane_desktop/corvane

test: build
	@scripts/run-tests $(BUILD_DIR)

# Only the libraries declared OWNS_THREADS (cmake/Targets.cmake). GLib and libsecret are not instrumented;
# tools/sanitizers/tsan.supp keeps their inner workings out of the report, not Corvane's code.
test-threads: setup
	@cmake -S . -B build-tsan $(CMAKE_FLAGS) -DCORVANE_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target thread_tests
	@TSAN_OPTIONS="suppressions=$(CURDIR)/tools/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	  scripts/run-tests build-tsan -L threads

bench: setup
	@cmake -S . -B build-bench $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	@for b in build-bench/bench/*_bench; do echo "== $$b"; $$b; done

# Every check runs even when an earlier one fails, so one run reports all that is wrong. The compile check
# builds into build-check/ and links its compile_commands.json (every real source) to the project root.
check: setup
	@status=0; \
	scripts/check-format || status=1; \
	scripts/check-layers || status=1; \
	scripts/check-names || status=1; \
	JOBS=$(JOBS) scripts/check-compile || status=1; \
	exit $$status

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-bench build-check build-tsan
