# make        build everything into build/bin/
# make run    build, then start the program
# make test   build, run every test, then again under AddressSanitizer and UBSan
# make fuzz   build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make bench  build optimised in $(BENCH_BUILD)/, run every benchmark and print every figure

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELTRANE_WERROR=ON
endif

DEB_PACKAGES = cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev \
               libvterm-dev libbenchmark-dev dpkg-dev file man-db groff-base

.PHONY: all deps configure run test test-asan fuzz clean

all: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: all
	@./$(BUILD)/bin/veltrane

# make install PREFIX=P   install under P (default /usr/local)
# make package            the Debian package, in $(BUILD)/
# make docs               draw the pictures in docs/ again from the real screens
.PHONY: install package docs
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

package: all
	cd $(BUILD) && cpack -G DEB

docs: all
	./$(BUILD)/bin/veltrane-screenshots docs

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

# Each fuzzer starts from its kept seeds (fuzz/seeds/); the corpus it grows stays in
# $(FUZZ_BUILD)/corpus/, and an input that breaks a rule lands in $(FUZZ_BUILD)/findings/.
FUZZERS = key_decoder number_input program
fuzz:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) clang libclang-rt-14-dev"
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZERS:%=%_fuzzer)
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

# The figures of bench/RESULTS.md: speed, terminal traffic, allocations, memory, start-up.
BENCHMARKS = veltrane_bench veltrane_alloc_bench veltrane_process_bench
.PHONY: bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target $(BENCHMARKS)
	@for b in $(BENCHMARKS); do $(BENCH_BUILD)/bin/$$b || exit 1; done

# Installs missing Debian packages when run as root; otherwise says what to run.
deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing Debian packages; run:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
