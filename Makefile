# The two commands of the README: `make test` and `make run`.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(ZUVO_WERROR),ON,OFF)

# The Node that setup installs when the machine's is too old comes first.
export PATH := $(CURDIR)/.tools/node/node_modules/.bin:$(PATH)

.PHONY: setup web native test test-native test-web test-e2e run clean

setup:
	@bash scripts/setup

# The front end carries the same source revision the shell is stamped with.
REVISION := $(shell git rev-parse HEAD 2>/dev/null || echo 0000000000000000000000000000000000000000)

web: setup
	cd web && VITE_ZUVO_BUILD_REVISION=$(REVISION) npm run build --silent

native: web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVO_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test-native: native
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-web: setup
	cd web && npm run lint --silent && npx vitest run && npm run bench --silent

test-e2e: native
	@bash scripts/e2e

test: test-web test-native test-e2e

run: native
	@bash scripts/run

clean:
	rm -rf $(BUILD) web/dist
