# The README's commands. Each installs what it needs on a fresh machine.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
BENCH_DIR := build/release

RUN_DIR := build/run
PORT ?= 2222
# The server's data folder for `make run`: $CORVANE_DATA_DIR when set, else one in the build folder.
RUN_DATA_DIR := $(if $(CORVANE_DATA_DIR),$(CORVANE_DATA_DIR),$(abspath $(RUN_DIR)/data))
# The example user's home folder: the root of what bob's commands see, so not a shared folder.
RUN_HOME := $(abspath $(RUN_DIR)/home/bob)

.PHONY: deps run test bench clean

deps:
	bash scripts/install-deps.sh

# Builds the server and CorvCLI, then runs the server in the foreground on port $(PORT) (Ctrl+C stops it).
run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target CorvaneSvc CorvCLI
	@mkdir -p -m 0755 $(RUN_HOME)
	@echo ""
	@echo "Corvane data folder: $(RUN_DATA_DIR)"
	@echo "The configuration database is made there on the first start. In another terminal:"
	@echo "  export CORVANE_DATA_DIR=$(RUN_DATA_DIR)"
	@echo "  $(RUN_DIR)/cli/CorvCLI -a admin -p '*' -c edituser -username admin -userpwd ADMINPASS   # once: the administrator's password"
	@echo "  $(RUN_DIR)/cli/CorvCLI -a admin -p ADMINPASS -c adduser -username bob -homedir $(RUN_HOME) -userpwd BOBPASS -allowpwd -allowsftp -allowssh -fileaccmask 11111 -diraccmask 1111"
	@echo "  sftp -P $(PORT) -o KexAlgorithms=+diffie-hellman-group14-sha1 -o HostKeyAlgorithms=+ssh-rsa bob@127.0.0.1"
	@echo ""
	CORVANE_DATA_DIR=$(RUN_DATA_DIR) $(RUN_DIR)/server/CorvaneSvc --port $(PORT)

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
