# The two commands of the README: `make test` and `make run` (`make run-web`: the local cloud
# alone, for the dashboard in a browser).
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(ZUVO_WERROR),ON,OFF)

# The Node that setup installs when the machine's is too old comes first.
export PATH := $(CURDIR)/.tools/node/node_modules/.bin:$(PATH)

.PHONY: setup web web-local native test test-native test-web test-e2e run run-web clean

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

test-web: setup
	cd web && npm run lint --silent && npx vitest run && npm run bench --silent

test-e2e: native web-local
	@bash scripts/e2e

test: test-web test-native test-e2e

run: native web-local
	@bash scripts/run

run-web: native web-local
	@bash scripts/run-web

clean:
	rm -rf $(BUILD) web/dist web/dist-local
