# The two commands of the README: `make test` and `make run` (`make run-web`: the local cloud
# alone, for the dashboard in a browser).
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(ZUVO_WERROR),ON,OFF)

# The Node that setup installs when the machine's is too old comes first.
export PATH := $(CURDIR)/.tools/node/node_modules/.bin:$(PATH)

.PHONY: setup web web-local native lint lint-names format-check format test test-native test-sanitize test-web test-e2e fuzz run run-web clean

setup:
	@bash scripts/setup

# The front end carries the same source revision the shell is stamped with.
REVISION := $(shell git rev-parse HEAD 2>/dev/null || echo 0000000000000000000000000000000000000000)

web: setup
	cd web && VITE_ZUVO_BUILD_REVISION=$(REVISION) npm run build --silent

# The page the local cloud serves to a browser; `web` has type-checked the same sources.
web-local: web
	cd web && VITE_ZUVO_BUILD_REVISION=$(REVISION) npx vite build --mode localcloud --logLevel error

native: web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVO_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test-native: native
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The local cloud's unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own.
SANITIZE_BUILD ?= build-sanitize
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DZUVO_SANITIZE=ON -DZUVO_WERROR=$(WERROR) >/dev/null
	nice -n 10 cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target lc_unit_tests
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 nice -n 10 \
	  ctest -R '^lc_' --output-on-failure -j $(JOBS)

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
	  BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/tidy-names --check; \
	else \
	  files=$$( (git diff --name-only --diff-filter=d $$base; git ls-files --others --exclude-standard) | \
	    grep -E '^localcloud/.*\.(cpp|hpp|h)$$' | sort -u); \
	  if [ -n "$$files" ]; then BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/tidy-names --check $$files; fi; \
	fi

# The local cloud's C++ against localcloud/.clang-format; `make format` rewrites it.
LC_SOURCES = git ls-files -co --exclude-standard -- 'localcloud/*.cpp' 'localcloud/*.hpp' 'localcloud/*.h'
format-check: setup
	@$(LC_SOURCES) | xargs clang-format --dry-run --Werror || \
	  { echo "format-check: the files above differ from localcloud/.clang-format; run make format" >&2; exit 1; }

format:
	@$(LC_SOURCES) | xargs clang-format -i

lint: lint-names
	cd web && npm run lint --silent

test-web: setup
	cd web && npm run lint --silent && npx vitest run && npm run bench --silent

test-e2e: native web-local
	@bash scripts/e2e

# The sanitizer build and its tests run beside the end-to-end suites, which mostly wait on
# their browsers and the simulator; the build runs niced so the suites keep their pace. Each
# one's output is printed whole when it ends.
test: format-check test-web test-native lint-names
	@$(MAKE) --no-print-directory -j2 --output-sync=target test-sanitize test-e2e

run: native web-local
	@bash scripts/run

run-web: native web-local
	@bash scripts/run-web

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) web/dist web/dist-local
