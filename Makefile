# Thin wrapper over CMake. Every entry point installs the packages it needs first.
# `make run` and `make test` share one build tree, so the program is built once for both.
BUILD ?= build
RELEASE_BUILD ?= build-release
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX ?= /usr/local
# What `make tsan` builds and runs: the threaded code that owns all its threads' libraries,
# and the TCP objects, the TCP and UDP sessions and the TLS client over it (Qt Core only, no
# event loop of Qt's own threads), with the auto-reply stress run.
TSAN_TARGETS ?= socket_engine_tests socket_engine_stress tcp_tests tcp_reply_stress
TSAN_TESTS ?= ^socket_engine|^tcp_reply_stress|^(TcpSession|TcpObjectsTest|TcpEventView|LockObject|CounterObject|UdpSession|TlsClient|ReplyRules)\.
# Arguments of the full stress run, for example STRESS_ARGS='--total 100000'.
STRESS_ARGS ?=
# ... and of the auto-reply stress run, for example REPLY_STRESS_ARGS='--rounds 1000'.
REPLY_STRESS_ARGS ?=

.PHONY: all deps configure build run test install sanitize tsan stress large-tests bench fuzz screenshot clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target lanzhou lanzhou-cli
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display. Start it under a virtual one:"; \
	  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $(BUILD)/src/app/lanzhou"; \
	  exit 1; \
	fi
	@$(BUILD)/src/app/lanzhou

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target lanzhou lanzhou-cli
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Leaks are checked at the end of every test process; tests/lsan.supp names the libraries'
# own. The TLS blocks of loaded libraries are not taken as roots (intercept_tls_get_addr=0):
# this GCC's leak checker misreads glibc 2.36's table of them and stops, and without them
# it can only report more, never hide a leak.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANZHOU_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=suppressions=$(CURDIR)/tests/script/jsc-ubsan.supp ctest --output-on-failure -j $(JOBS)

tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANZHOU_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The socket engine's full stress run: 1,024 connections at once, 30,000 in all; then the
# auto-reply rules answering 1,024 connections at once, 1,000 questions each.
stress: configure
	@cmake --build $(BUILD) -j $(JOBS) --target socket_engine_stress tcp_reply_stress
	@$(BUILD)/tests/socket_engine_stress $(STRESS_ARGS)
	@$(BUILD)/tests/tcp_reply_stress $(REPLY_STRESS_ARGS)

# Tests on inputs of several GiB (minutes of work, 6 GB of memory), left out of `make test`.
large-tests: configure
	@cmake --build $(BUILD) -j $(JOBS) --target convert_tests
	@LANZHOU_LARGE_TESTS=1 $(BUILD)/tests/convert_tests --gtest_filter='*GiB*'

bench:
	@scripts/install-deps bench
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANZHOU_TESTS=OFF -DLANZHOU_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@bench/run-all $(RELEASE_BUILD)

fuzz:
	@scripts/install-deps fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANZHOU_TESTS=OFF -DLANZHOU_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@fuzz/run-all $(FUZZ_BUILD) $(FUZZ_SECONDS)

screenshot: configure
	@scripts/install-deps screenshot
	@cmake --build $(BUILD) -j $(JOBS) --target lanzhou
	@scripts/screenshot $(BUILD)/src/app/lanzhou docs/screenshot.png

# Lays out every C++ source by .clang-format; `make test` fails on a file that does not follow it.
format: deps
	@scripts/format

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
