# The two commands of the README: `make run` and `make test`. Both install what
# is missing, build the page and the native code, and are quick when nothing
# changed (no reinstall, no recompression).

OUT        := out
PAGE_DEPS  := page/node_modules/.package-lock.json
PAGE_BUILT := build/index.html
PAGE_SRC   := $(shell find page/src page/public -type f 2>/dev/null) page/index.html page/vite.config.ts \
              page/tsconfig.json page/package.json

.PHONY: all deps page native run test package bench bench-large fuzz clean

all: native

deps:
	@bash scripts/install-deps.sh

$(PAGE_DEPS): page/package-lock.json | deps
	cd page && npm ci --no-audit --no-fund
	@touch $@

$(PAGE_BUILT): $(PAGE_DEPS) $(PAGE_SRC)
	cd page && npm run build

page: $(PAGE_BUILT)

$(OUT)/CMakeCache.txt: | deps
	cmake -S . -B $(OUT) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

native: $(PAGE_BUILT) $(OUT)/CMakeCache.txt
	cmake --build $(OUT)

run: native
	$(OUT)/sheetcleave

test: native
	cd $(OUT) && ctest --output-on-failure --timeout 900

# The Debian package, built in a release tree of its own: $(OUT)/package/sheetcleave_<version>_<arch>.deb
package: $(PAGE_BUILT)
	bash scripts/build-package.sh $(OUT)/package

# Document benchmark: our module against mutool and pypdf on a 200-page A3 scan
# and a 200-page vector file (BENCH_PAGES to change). Prints figures; never fails on them.
bench: $(PAGE_DEPS)
	node bench/run.mjs

# How large a scan the page handles in Chromium (load, crop, download, memory).
BENCH_PAGES ?= 100 200 300
bench-large: native
	SHEETCLEAVE_SERVE=$(OUT)/sheetcleave-serve node bench/browser/large-files.mjs $(BENCH_PAGES)

# A long fuzzing run of the request handler; FUZZ_SECONDS bounds it.
FUZZ_SECONDS ?= 1800
fuzz: native
	mkdir -p $(OUT)/fuzz/corpus
	$(OUT)/fuzz/request_handler_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=2048 \
	  -print_final_stats=1 -artifact_prefix=$(OUT)/fuzz/ $(OUT)/fuzz/corpus fuzz/corpus/request_handler

clean:
	rm -rf $(OUT) build
