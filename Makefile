# make        build everything into build/bin/
# make run    build the program and its companions only, then start the program
# make check  build, then run the native tests once (no sanitizers, no browser)
# make test   build, run every test, then again under AddressSanitizer and UBSan (with clang,
#             libc++ and the host's portable paths)
# make fuzz   build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make bench  build optimised in $(BENCH_BUILD)/, run every benchmark and print every figure
# make web      the browser edition: a static site in $(WEB_BUILD)/site/
# make web-run  build it, then serve it on 127.0.0.1

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
WEB_BUILD  ?= build-web
WEB_PORT   ?= 8037
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
CMAKE_FLAGS ?=
# cmake --build runs make again beneath this one; it need not name the directories it enters.
MAKEFLAGS  += --no-print-directory
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELTRANE_WERROR=ON
endif

# The Debian packages of each door. make run: what builds the program and its companions.
RUN_PACKAGES = cmake g++ make pkg-config libncurses-dev libpng-dev
# make, make check: the tests too. GoogleTest, libvterm (the terminal behind the tests'
# pseudo-terminals), Google Benchmark, what the Debian package and the manual page are checked
# with, clang-format, a print scheduler with its drivers and the tools that read a PDF, and
# node for the site's server.
CHECK_PACKAGES = $(RUN_PACKAGES) libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev \
                 dpkg-dev file man-db groff-base clang-format lintian cups poppler-utils nodejs
# make web, make web-run: what builds the site and serves it, with cmake, and the host's
# compiler and libpng for the tool that draws the map's picture at build time.
WEB_PACKAGES = cmake make g++ libpng-dev emscripten nodejs npm fonts-dejavu-core fonttools \
               python3-brotli
# make test-asan: the sanitizers' build, of clang with libc++, beyond make check's.
ASAN_PACKAGES = clang libclang-rt-14-dev libc++-14-dev libc++abi-14-dev googletest
# make test: all of them, and the browser that the browser edition's test drives.
TEST_PACKAGES = $(CHECK_PACKAGES) $(WEB_PACKAGES) $(ASAN_PACKAGES) chromium
# What each step that builds installs first: its door's list, all of make test's at once.
DEB_PACKAGES = $(CHECK_PACKAGES)
run: DEB_PACKAGES = $(RUN_PACKAGES)
web web-run web-deps: DEB_PACKAGES = $(WEB_PACKAGES)
test-asan: DEB_PACKAGES = $(CHECK_PACKAGES) $(ASAN_PACKAGES)
test: DEB_PACKAGES = $(TEST_PACKAGES)
bench: DEB_PACKAGES = $(CHECK_PACKAGES) $(WEB_PACKAGES) dialog ncurses-bin
# Installs missing Debian packages when run as root, as apt shows it, waiting for another apt
# that holds the lock; otherwise says what to run. A node from elsewhere brings its own npm,
# which Debian's would not install beside.
INSTALL_PACKAGES = sh scripts/debian-packages.sh \
                   $(sort $(filter-out $(if $(shell command -v npm),npm),$(DEB_PACKAGES)))

# cmake --build runs make beneath this one. Under make -jN that make takes its jobs from this
# one's (a -j of its own would start a second pool, which make warns of); otherwise JOBS. The
# recipes that build start with + so that it gets this make's pool.
BUILD_JOBS = $$(case "$$MAKEFLAGS" in *--jobserver-auth=*) ;; *) echo -j $(JOBS) ;; esac)

.PHONY: all deps configure run check test test-asan fuzz clean
.DEFAULT_GOAL := all

# Every build says what it compiles and links, with its progress, and not every target it
# finds done: a build with nothing to do prints nothing.
QUIET = -DCMAKE_TARGET_MESSAGES=OFF

# The tests are built unless make run made the build directory: it has not installed their
# packages, and it keeps the directory as it finds it.
TESTS = -DVELTRANE_TESTS=ON
run: TESTS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DVELTRANE_TESTS=OFF)

configure:
	@$(INSTALL_PACKAGES)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(QUIET) $(TESTS) \
	  -DVELTRANE_WEB_SITE=$(CURDIR)/$(WEB_BUILD)/site $(CMAKE_FLAGS) >/dev/null

all: configure
	+@cmake --build $(BUILD) $(BUILD_JOBS)

# The program's target depends on the companions it starts, and on nothing of the tests.
run: configure
	+@cmake --build $(BUILD) $(BUILD_JOBS) --target veltrane
	@./$(BUILD)/bin/veltrane

# CTest with the reason of every test it skipped, which it leaves out itself.
CTEST = sh scripts/run-tests.sh

# Every native test once: the browser edition's test needs make web, and the sanitizers' run
# is make test-asan. The native tests wait on terminals, children and timers more than they
# compute: twice as many run at once as there are jobs (on 2 cores 33 s instead of 56 s).
check: all
	@$(CTEST) $(BUILD) -j $$(( $(JOBS) * 2 )) -E '^browser_edition$$'

# make install PREFIX=P   install under P (default /usr/local), an absolute path
# make uninstall PREFIX=P remove again what make install put under P, and nothing else
# make package            the Debian package, in $(BUILD)/
# make docs               draw the pictures in docs/ again from the real screens
#
# PREFIX and DESTDIR reach the script as they were given, whatever they hold: make would expand
# a $ in them, and a quote or a line feed would break the recipe's text, so they go through the
# environment, unexpanded by $(value).
.PHONY: install uninstall package docs
install uninstall: export VELTRANE_PREFIX := $(value PREFIX)
install uninstall: export VELTRANE_DESTDIR := $(value DESTDIR)
install: all
	@DESTDIR="$$VELTRANE_DESTDIR" sh scripts/install-tree.sh install "$(BUILD)" "$$VELTRANE_PREFIX"

uninstall:
	@DESTDIR="$$VELTRANE_DESTDIR" sh scripts/install-tree.sh uninstall "$$VELTRANE_PREFIX"

package: all
	cd $(BUILD) && cpack -G DEB

docs: all
	./$(BUILD)/bin/veltrane-screenshots docs

# Every package first, in one round; then the native build and the site's beside each other,
# sharing the jobs (each has a part that one job does alone: linking, the optimiser of the
# program for the page); then every test, and beside them the sanitizers' build; then the
# sanitizers' tests. The plain tests wait on terminals, children and timers more than they
# compute, and the build, at a lower priority, takes the time they leave: twice as many of those
# tests run at once as there are jobs. Its lines are kept until the tests are done, then shown.
test:
	@$(INSTALL_PACKAGES)
	+@$(MAKE) --no-print-directory -j $(JOBS) all web DEB_PACKAGES="$(TEST_PACKAGES)"
	@$(ASAN_CONFIGURE)
	+@$(MAKE) --no-print-directory -j $$(( $(JOBS) + 1 )) test-plain test-asan-build-aside
	@echo "The sanitizers' build, made beside the tests:"
	@cat $(ASAN_BUILD)/build.log
	@$(ASAN_TESTS)

# make test's two steps at once: ctest takes one of the jobs, the build the others.
.PHONY: test-plain test-asan-build-aside
test-plain:
	@$(CTEST) $(BUILD) -j $$(( $(JOBS) * 2 ))

test-asan-build-aside:
	+@nice -n 10 cmake --build $(ASAN_BUILD) >$(ASAN_BUILD)/build.log 2>&1 || \
	  { cat $(ASAN_BUILD)/build.log; exit 1; }

# The sanitizers' build is also the one of clang with libc++ (GoogleTest built from its source
# for it) and of the host's portable paths, which the plain build of g++ does not take.
ASAN_CONFIGURE = cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANE_SANITIZE=ON \
  $(QUIET) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DVELTRANE_PORTABLE=ON \
  $(CMAKE_FLAGS) >/dev/null
# Under the sanitizers too the tests wait for the program a good part of the time: twice as many
# at once as there are jobs, as the plain ones.
ASAN_TESTS = LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(CTEST) $(ASAN_BUILD) \
  -j $$(( $(JOBS) * 2 ))
test-asan:
	@$(INSTALL_PACKAGES)
	@$(ASAN_CONFIGURE)
	+@cmake --build $(ASAN_BUILD) $(BUILD_JOBS)
	@$(ASAN_TESTS)

# Each fuzzer starts from its kept seeds (fuzz/seeds/); the corpus it grows stays in
# $(FUZZ_BUILD)/corpus/, and an input that breaks a rule lands in $(FUZZ_BUILD)/findings/.
FUZZERS = key_decoder number_input program
fuzz:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) clang libclang-rt-14-dev"
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(QUIET) -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	+@cmake --build $(FUZZ_BUILD) $(BUILD_JOBS) --target $(FUZZERS:%=%_fuzzer)
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f $(FUZZ_BUILD)/findings/$$f; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/bin/$${f}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$f/ \
	    $(FUZZ_BUILD)/corpus/$$f fuzz/seeds/$$f $$(ls -d fuzz/regressions/$$f 2>/dev/null) \
	    2>$(FUZZ_BUILD)/$$f.log \
	    || { tail -n 40 $(FUZZ_BUILD)/$$f.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/$$f.log; \
	done

# The figures of bench/RESULTS.md: speed, terminal traffic, allocations, memory, start-up, and
# the browser edition's sizes and times. Start-up is measured against dialog --msgbox and
# tput clear, so dialog is installed for it.
BENCHMARKS = veltrane_bench veltrane_alloc_bench veltrane_process_bench
.PHONY: bench
bench: web
	@$(INSTALL_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(QUIET) >/dev/null
	+@cmake --build $(BENCH_BUILD) $(BUILD_JOBS) --target $(BENCHMARKS)
	@for b in $(BENCHMARKS); do $(BENCH_BUILD)/bin/$$b || exit 1; done
	@node web/tests/figures.mjs --site $(WEB_BUILD)/site

# The browser edition, built with emscripten. Its optimiser runs on node with the JavaScript
# modules of Debian's emscripten, which a node from elsewhere does not find by itself.
.PHONY: web web-run web-deps
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
web: web-deps
	@$(EMSCRIPTEN_ENV) cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel $(QUIET) \
	  $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=$$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake \
	  >/dev/null
	+@$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) $(BUILD_JOBS)

web-run: web
	@node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

# The npm packages of web/package-lock.json, installed again whenever the lock file changes.
web-deps:
	@$(INSTALL_PACKAGES)
	@if [ ! -f web/node_modules/.package-lock.json ] || \
	    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then \
	  cd web && npm ci --no-audit --no-fund --loglevel=error; \
	fi

deps:
	@$(INSTALL_PACKAGES)

# Each door's Debian packages, as the README lists them.
.PHONY: packages
packages:
	@echo "make run: $(sort $(RUN_PACKAGES))"
	@echo "make check: $(sort $(CHECK_PACKAGES))"
	@echo "make web-run: $(sort $(WEB_PACKAGES))"
	@echo "make test: $(sort $(TEST_PACKAGES))"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(WEB_BUILD)
