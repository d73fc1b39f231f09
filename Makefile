# The two commands of the README: `make test` and `make run` (`make run-web`: the local cloud
# alone, for the dashboard in a browser).
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(ZUVO_WERROR),ON,OFF)

# The Node that setup installs when the machine's is too old comes first.
export PATH := $(CURDIR)/.tools/node/node_modules/.bin:$(PATH)

# Each recipe of `make test` runs under its phase's name; `make test` prints their wall times
# at its end (scripts/lib/phase-times), even when one of them failed.
export ZUVO_PHASE_TIMES ?= $(abspath $(BUILD))/phase-times
PHASE = bash scripts/lib/phase-time

.PHONY: setup web web-local native lint lint-names format-check format test test-phases test-native test-sanitize test-web test-e2e fuzz run run-web clean

setup:
	@$(PHASE) setup bash scripts/setup

# The front end carries the same source revision the shell is stamped with.
REVISION := $(shell git rev-parse HEAD 2>/dev/null || echo 0000000000000000000000000000000000000000)

# The front end is built again only when one of its inputs changed: a file under web/ (tracked
# or new), or the revision. The list file changes with the revision and when a file comes or
# goes, so that a deleted source rebuilds it too.
WEB_INPUTS := $(filter-out web/node_modules,$(sort $(wildcard $(shell git ls-files -co --exclude-standard -- web 2>/dev/null))))
WEB_INPUT_LIST := $(BUILD)/web-inputs
$(shell mkdir -p $(BUILD) && printf '%s\n' $(REVISION) $(WEB_INPUTS) >$(WEB_INPUT_LIST).new && \
  { cmp -s $(WEB_INPUT_LIST).new $(WEB_INPUT_LIST) && rm $(WEB_INPUT_LIST).new || mv $(WEB_INPUT_LIST).new $(WEB_INPUT_LIST); })

web: web/dist/index.html
web/dist/index.html: $(WEB_INPUTS) $(WEB_INPUT_LIST) | setup
	$(PHASE) web env -C web VITE_ZUVO_BUILD_REVISION=$(REVISION) npm run build --silent
	@touch $@

# The page the local cloud serves to a browser; `web` has type-checked the same sources.
web-local: web/dist-local/index.html
web/dist-local/index.html: web/dist/index.html
	$(PHASE) web env -C web VITE_ZUVO_BUILD_REVISION=$(REVISION) npx vite build --mode localcloud --logLevel error
	@touch $@

native: web
	$(PHASE) native cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVO_WERROR=$(WERROR) \
	  -DZUVO_APP_VERSION=$(ZUVO_APP_VERSION) >/dev/null
	$(PHASE) native cmake --build $(BUILD) -j $(JOBS)

test-native: native
	$(PHASE) unit ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The local cloud's unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own.
SANITIZE_BUILD ?= build-sanitize
test-sanitize: setup
	$(PHASE) sanitize cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DZUVO_SANITIZE=ON -DZUVO_WERROR=$(WERROR) >/dev/null
	$(PHASE) sanitize nice -n 10 cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target lc_unit_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(PHASE) sanitize nice -n 10 \
	  ctest --test-dir $(SANITIZE_BUILD) -R '^lc_' --output-on-failure -j $(JOBS)

# The local cloud's libFuzzer targets, each run for FUZZ_SECONDS on its own
# corpus folder (kept between runs).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZUVO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target lc_fuzz
	@for t in json_values webchannel frames paths cbor; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/localcloud/fuzz/lc_$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/corpus/$$t- $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

# The local cloud's names against localcloud/.clang-tidy (scripts/tidy-names renames them): on
# main, or wherever HEAD is the merge base, every source; on a branch, the files changed since
# LINT_BASE (main unless set).
LINT_BASE ?= main
lint-names:
	@base=$$(git merge-base HEAD $(LINT_BASE) 2>/dev/null || true); \
	if [ -z "$$base" ] || [ "$$base" = "$$(git rev-parse HEAD)" ]; then \
	  BUILD=$(BUILD) JOBS=$(JOBS) $(PHASE) lint bash scripts/tidy-names --check; \
	else \
	  files=$$( (git diff --name-only --diff-filter=d $$base; git ls-files --others --exclude-standard) | \
	    grep -E '^localcloud/.*\.(cpp|hpp|h)$$' | sort -u); \
	  if [ -n "$$files" ]; then BUILD=$(BUILD) JOBS=$(JOBS) $(PHASE) lint bash scripts/tidy-names --check $$files; fi; \
	fi

# The local cloud's C++ against localcloud/.clang-format; `make format` rewrites it.
LC_SOURCES = git ls-files -co --exclude-standard -- 'localcloud/*.cpp' 'localcloud/*.hpp' 'localcloud/*.h'
format-check: setup
	@$(LC_SOURCES) | $(PHASE) lint xargs clang-format --dry-run --Werror || \
	  { echo "format-check: the files above differ from localcloud/.clang-format; run make format" >&2; exit 1; }

format:
	@$(LC_SOURCES) | xargs clang-format -i

lint: lint-names
	$(PHASE) lint env -C web npm run lint --silent

test-web: setup
	$(PHASE) lint env -C web npm run lint --silent
	$(PHASE) unit env -C web npx vitest run
	$(PHASE) unit env -C web npm run bench --silent

test-e2e: native web-local
	@$(PHASE) e2e bash scripts/e2e

# The sanitizer build and its tests run beside the end-to-end suites, which mostly wait on
# their browsers and the simulator; the build runs niced so the suites keep their pace. Each
# one's output is printed whole when it ends.
test:
	@bash scripts/lib/phase-times start $(ZUVO_PHASE_TIMES)
	@$(MAKE) --no-print-directory test-phases; rc=$$?; bash scripts/lib/phase-times print $(ZUVO_PHASE_TIMES); exit $$rc

test-phases: format-check test-web test-native lint-names
	@$(MAKE) --no-print-directory -j2 --output-sync=target test-sanitize test-e2e

run: native web-local
	@bash scripts/run

run-web: native web-local
	@bash scripts/run-web

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) web/dist web/dist-local
