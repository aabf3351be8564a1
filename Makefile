# The README's commands. Each installs what it needs on a fresh machine.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
BENCH_DIR := build/release

.PHONY: deps test bench clean

deps:
	bash scripts/install-deps.sh

# Debug-friendly build under AddressSanitizer + UndefinedBehaviorSanitizer, whole CTest suite.
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Release build of the benchmarks; each prints our throughput beside OpenSSL's.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build
