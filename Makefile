# The two commands of the README: `make run` and `make test`. Both install what
# is missing, build the page and the native code, and are quick when nothing
# changed (no reinstall, no recompression). CMake is configured, built and
# tested through the presets in CMakePresets.json.

OUT        := out
PAGE_DEPS  := page/node_modules/.package-lock.json
PAGE_BUILT := build/index.html
PAGE_SRC   := $(shell find page/src page/public -type f 2>/dev/null) page/index.html page/vite.config.ts \
              page/tsconfig.json page/package.json
# The lossless JPEG cut of src/lib/imaging/ as the page's WebAssembly module,
# which the page imports: built before the page and before its tests.
PAGE_WASM  := page/generated/jpeg-cut.wasm
# The words of the shell's protocol, which the page imports, made from the
# table that the native build makes its header of too.
PAGE_PROTOCOL := page/generated/protocol-strings.ts
WASM_SRC   := scripts/build-wasm.sh src/wasm/jpeg_cut_module.cpp $(wildcard src/lib/imaging/jpeg_block_copy.* \
              src/lib/imaging/jpeg_huffman.* src/lib/imaging/jpeg_scan_walk.* src/lib/imaging/mutex.hpp)

.PHONY: all deps page wasm native run test check sanitize package bench bench-large bench-stack bench-idle fuzz clean

all: native

deps:
	@bash scripts/install-deps.sh

$(PAGE_DEPS): page/package-lock.json | deps
	cd page && npm ci --no-audit --no-fund
	@touch $@

$(PAGE_WASM): $(WASM_SRC) | deps
	bash scripts/build-wasm.sh $@

wasm: $(PAGE_WASM)

$(PAGE_PROTOCOL): protocol/strings.txt tools/protocol_gen.mjs | deps
	node tools/protocol_gen.mjs protocol/strings.txt --ts $@

$(PAGE_BUILT): $(PAGE_DEPS) $(PAGE_SRC) $(PAGE_WASM) $(PAGE_PROTOCOL)
	cd page && npm run build

page: $(PAGE_BUILT)

# Configured again when the presets change, so that a tree made before picks
# up their new settings.
$(OUT)/CMakeCache.txt: CMakePresets.json | deps
	cmake --preset dev

native: $(PAGE_BUILT) $(OUT)/CMakeCache.txt
	cmake --build --preset dev

run: native
	$(OUT)/sheetcleave

# Every test; what CI runs.
test: native
	ctest --preset dev

# The quick lane for the edit-test loop: native unit tests, sanitizers and the
# page's unit tests, no browser, window or long run.
check: native
	ctest --preset check

# Everything built with AddressSanitizer and UndefinedBehaviorSanitizer in
# out/sanitize, and every test run on that build.
sanitize: $(PAGE_BUILT) | deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

# The Debian package, built in a release tree of its own: $(OUT)/package/sheetcleave_<version>_<arch>.deb
package: $(PAGE_BUILT)
	bash scripts/build-package.sh $(OUT)/package

# Document benchmark: our module against mutool and pypdf on a 200-page A3 scan
# and a 200-page vector file (BENCH_PAGES to change). Prints figures; never fails on them.
bench: $(PAGE_DEPS) $(PAGE_WASM) $(PAGE_PROTOCOL)
	node bench/run.mjs

# Large scans in Chromium and in the real window, chosen in the window's own
# file dialog as a person does, given to the input by the test driver, and
# handed with `sheetcleave FILE`: time to the first picture, to loaded, cropped
# and downloaded, main-thread gaps, peak memory by process, against mutool and
# cp; and the program's start to its landing view. BENCH_PAGES to change the
# sizes, BENCH_WHERE="chromium", "person", "window" or "handed" for some roads
# (the stacks after it take the window for any of the last three). Prints
# tables; never fails on figures.
BENCH_PAGES ?= 60 200 600 2000
bench-large: native
	SHEETCLEAVE_SERVE=$(CURDIR)/$(OUT)/sheetcleave-serve SHEETCLEAVE_APP=$(CURDIR)/$(OUT)/sheetcleave \
	  node bench/browser/large-files.mjs $(BENCH_PAGES)
	$(MAKE) --no-print-directory bench-stack

# Stacks of files chosen at once (20 scans of 60 sheets, 100 small text
# files) in Chromium and in the real window, against a shell loop of mutool;
# BENCH_STACKS="scans" or "text" for one. Prints a table; never fails on figures.
bench-stack: native
	SHEETCLEAVE_SERVE=$(CURDIR)/$(OUT)/sheetcleave-serve SHEETCLEAVE_APP=$(CURDIR)/$(OUT)/sheetcleave \
	  node bench/browser/stack-files.mjs

# The idle window's CPU under Xvfb (in front, not focused, minimised, reduced
# motion, a 200-sheet file cropped and shown) and its start to the landing
# view painted, with and without a session bus. Prints tables; never fails on
# figures.
bench-idle: native
	SHEETCLEAVE_APP=$(CURDIR)/$(OUT)/sheetcleave node bench/desktop/idle-cpu.mjs

# A long fuzzing run of the request handler; FUZZ_SECONDS bounds it.
FUZZ_SECONDS ?= 1800
fuzz: native
	mkdir -p $(OUT)/fuzz/corpus
	$(OUT)/fuzz/request_handler_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=2048 \
	  -print_final_stats=1 -artifact_prefix=$(OUT)/fuzz/ $(OUT)/fuzz/corpus fuzz/corpus/request_handler

clean:
	rm -rf $(OUT) build page/generated
