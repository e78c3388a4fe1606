# Thin wrapper around CMake; see README.md.
BUILD_DIR := build
CONSOLE_BUILD_DIR := build-console
SANITIZE_BUILD_DIR := build-sanitize
ARM_BUILD_DIR := build-arm
ARM_CONSOLE_BUILD_DIR := $(ARM_BUILD_DIR)/console
# What the ARM builds are made from, downloaded and built once.
ARM_DOWNLOADS_DIR := $(ARM_BUILD_DIR)/downloads
ARM_DOWNLOADS := $(CURDIR)/$(ARM_DOWNLOADS_DIR)
ARM_SDK := $(CURDIR)/$(ARM_BUILD_DIR)/sdk
ARM_SYSROOT := $(CURDIR)/$(ARM_BUILD_DIR)/sysroot
JOBS := $(shell nproc)
# build/ for the program with every test and the tools built with them.
CONFIGURE_WITH_TESTS = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_TESTS=ON
# The page, a static folder; and what it is built from and tested with:
# its CMake build, the web SDK and the tests' npm packages, made once.
WEB_BUILD_DIR := build-web
WEB_WORK_DIR := build-emscripten
WEB_SDK := $(CURDIR)/$(WEB_WORK_DIR)/sdk
WEB_NODE_DIR_REL := $(WEB_WORK_DIR)/node
WEB_NODE_DIR := $(CURDIR)/$(WEB_NODE_DIR_REL)
# 0 serves the page on a free port.
WEB_PORT := 0
# The page's picture loader, fuzzed on this machine for FUZZ_SECONDS.
FUZZ_BUILD_DIR := build-fuzz
FUZZ_SECONDS := 180

# How many times in a row test-repeat runs each test; REPEAT_TESTS=REGEX
# repeats only the tests whose names it matches.
REPEAT_ALONE := 50
REPEAT_PARALLEL := 10
REPEAT_TESTS :=

.PHONY: build run test test-fresh test-repeat test-unit-sanitized test-arm console bench chart \
    timeline timeline-example session-timeline-helper compile clean distclean web web-page test-web \
    web-bench page-audit fuzz-loader install deb

# The desktop program and the timeline's helper, with only what they need
# installed.
build:
	@scripts/install-deps build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_TESTS=OFF
	cmake --build $(BUILD_DIR) --parallel --target stickscope session_timeline

# The pictures are read relative to the working directory: run from here.
run: build
	$(BUILD_DIR)/stickscope

# Everything: the desktop and console programs with the unit, pixel and
# end-to-end tests; the unit tests again under ASan and UBSan; the ARM builds
# of test-arm; the page in a browser.
test:
	@scripts/install-deps test
	@$(MAKE) --no-print-directory compile
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)
	@$(MAKE) --no-print-directory test-unit-sanitized
	@$(MAKE) --no-print-directory test-arm
	@$(MAKE) --no-print-directory test-web

# make run and make test as the README gives them, on a fresh Debian 12
# machine: a debootstrap root, in a chroot, as root; and every other target
# alone, each on a fresh machine of its own. JOBS, if given, is passed on;
# FRESH_SIDE_BY_SIDE machines run at once; FRESH_ONLY names the machines
# to run (README, or targets).
test-fresh:
	@scripts/install-deps fresh
	/usr/bin/python3 tests/fresh/test_fresh_machine.py $(if $(filter command line,$(origin JOBS)),--jobs $(JOBS)) \
	    $(if $(FRESH_SIDE_BY_SIDE),--side-by-side $(FRESH_SIDE_BY_SIDE)) $(if $(FRESH_ONLY),--only $(FRESH_ONLY))

# What shows a flaky test: each end-to-end test, on both SDL builds, again
# and again on its own, then every test again and again in the full parallel
# run. Each stops at its first failure.
test-repeat:
	@scripts/install-deps test
	@$(MAKE) --no-print-directory compile
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel 1 \
	    --repeat until-fail:$(REPEAT_ALONE) --tests-regex '^e2e.*($(REPEAT_TESTS))'
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) \
	    --repeat until-fail:$(REPEAT_PARALLEL) --tests-regex '($(REPEAT_TESTS))'

test-unit-sanitized:
	@scripts/install-deps unit
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTICKSCOPE_SANITIZE=ON \
	    -DSTICKSCOPE_TESTS=ON
	cmake --build $(SANITIZE_BUILD_DIR) --parallel
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --label-regex unit

# The console program linked as the README says, against a stand-in console
# SDK; and the desktop program with every test, built for 32-bit ARM against
# Debian's armel SDL and run under qemu-arm. What they are built from is
# downloaded once into $(ARM_BUILD_DIR).
test-arm:
	@scripts/install-deps arm
	scripts/build-console-sdk $(ARM_SDK) $(ARM_DOWNLOADS)
	scripts/make-armel-sysroot $(ARM_SYSROOT) $(ARM_DOWNLOADS)
	cmake -S . -B $(ARM_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/armel-desktop-toolchain.cmake \
	    -DSTICKSCOPE_ARMEL_SYSROOT=$(ARM_SYSROOT) -DSTICKSCOPE_CONSOLE_SDK=$(ARM_SDK) \
	    -DSTICKSCOPE_ARM_DOWNLOADS=$(ARM_DOWNLOADS) -DSTICKSCOPE_TESTS=ON
	cmake --build $(ARM_BUILD_DIR) --parallel
	cd $(ARM_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

# The rules' library alone, rules/: its header, library (static, or shared
# with BUILD_SHARED_LIBS=ON), pkg-config file and CMake package, installed
# under PREFIX; built in a folder of its own as a game developer would build
# it, without the program's packages, by the CMake, make and C compiler found.
RULES_BUILD_DIR := build-rules
PREFIX := /usr/local
BUILD_SHARED_LIBS := OFF
install:
	@scripts/install-deps rules
	cmake -S rules -B $(RULES_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$(BUILD_SHARED_LIBS)
	cmake --build $(RULES_BUILD_DIR) --parallel
	cmake --install $(RULES_BUILD_DIR) --prefix $(abspath $(PREFIX))

# The timeline's helper, which tools/timeline.py runs.
TIMELINE_HELPER := $(BUILD_DIR)/session_timeline

# The Debian packages, stickscope, libstickrules1 and libstickrules-dev,
# built from a copy of the checkout by debhelper into $(DEB_BUILD_DIR)/, and
# checked by lintian.
DEB_BUILD_DIR := build-deb
deb:
	@scripts/install-deps deb
	scripts/build-deb $(DEB_BUILD_DIR) $(JOBS)

# The page in build-web/, served on 127.0.0.1 until Ctrl-C.
web: web-page
	tools/serve-web $(WEB_BUILD_DIR) $(WEB_PORT)

web-page:
	@scripts/install-deps web
	scripts/build-web-sdk $(WEB_SDK) $(ARM_DOWNLOADS)
	emcmake cmake -S . -B $(WEB_WORK_DIR)/cmake -DCMAKE_BUILD_TYPE=Release \
	    -DSTICKSCOPE_WEB_SDK=$(WEB_SDK) -DSTICKSCOPE_WEB_PAGE_DIR=$(CURDIR)/$(WEB_BUILD_DIR) \
	    -DSTICKSCOPE_CHART_FRAMES=$(CURDIR)/$(BUILD_DIR)/tests/chart_frames \
	    -DSTICKSCOPE_SESSION_TIMELINE=$(CURDIR)/$(TIMELINE_HELPER) \
	    -DSTICKSCOPE_NODE_DIR=$(WEB_NODE_DIR) -DSTICKSCOPE_ARM_DOWNLOADS=$(ARM_DOWNLOADS)
	cmake --build $(WEB_WORK_DIR)/cmake --parallel

# The page in headless Chromium and Firefox, against the desktop program's
# frames and its reading of sessions; its picture loader against the
# desktop's.
test-web: web-page $(WEB_NODE_DIR)/.installed
	@scripts/install-deps unit
	$(CONFIGURE_WITH_TESTS)
	cmake --build $(BUILD_DIR) --parallel --target chart_frames session_timeline
	cmake --build $(WEB_WORK_DIR)/cmake --parallel --target loader_comparison palette_page
	cd $(WEB_WORK_DIR)/cmake && ctest --output-on-failure --parallel $(JOBS)

# puppeteer-core as the lockfile pins it, without the browser it would fetch.
$(WEB_NODE_DIR)/.installed: tests/web/package.json tests/web/package-lock.json
	@scripts/install-deps browsers
	rm -rf $(WEB_NODE_DIR) && mkdir -p $(WEB_NODE_DIR)
	cp $^ $(WEB_NODE_DIR)/
	cd $(WEB_NODE_DIR) && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	touch $@

# libFuzzer with ASan and UBSan on the page's picture loader, built here
# against the same libpng and zlib; not part of make test.
fuzz-loader:
	@scripts/install-deps fuzz
	tests/helpers/fuzz-loader $(FUZZ_BUILD_DIR) $(ARM_DOWNLOADS) $(FUZZ_SECONDS)

console:
	@scripts/install-deps build
	cmake -S . -B $(CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(CONSOLE_BUILD_DIR) --parallel

# What a frame costs here, and in instructions here and on the console's ARM;
# the page's all-lit frame against the native one, and its live timeline; the
# timeline of a long session; last, the page's audit.
bench: web-bench session-timeline-helper
	@scripts/install-deps bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel --target frame_bench one_frame
	scripts/build-console-sdk $(ARM_SDK) $(ARM_DOWNLOADS)
	cmake -S . -B $(ARM_CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-toolchain.cmake \
	    -DSTICKSCOPE_CROSS_PREFIX=arm-linux-gnueabi- \
	    -DSTICKSCOPE_SDK_DIR=$(ARM_SDK) -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(ARM_CONSOLE_BUILD_DIR) --parallel --target one_frame
	bench/run $(BUILD_DIR)/bench/frame_bench $(BUILD_DIR)/bench/one_frame \
	    $(ARM_CONSOLE_BUILD_DIR)/bench/one_frame $(BUILD_DIR)/bench/draw_frame_timer \
	    $(WEB_WORK_DIR)/cmake/bench-page $(WEB_NODE_DIR) $(WEB_BUILD_DIR) $(TIMELINE_HELPER)
	@$(MAKE) --no-print-directory page-audit

# Lighthouse's audit of the page on its mobile preset: its four scores, each
# wanted at 100 (bench/page_audit.mjs), Lighthouse as its lockfile pins it.
AUDIT_NODE_DIR := $(CURDIR)/$(WEB_WORK_DIR)/audit
page-audit: web-page $(AUDIT_NODE_DIR)/.installed
	node bench/page_audit.mjs $(AUDIT_NODE_DIR) $(WEB_BUILD_DIR)

$(AUDIT_NODE_DIR)/.installed: bench/audit/package.json bench/audit/package-lock.json
	@scripts/install-deps browsers
	rm -rf $(AUDIT_NODE_DIR) && mkdir -p $(AUDIT_NODE_DIR)
	cp $^ $(AUDIT_NODE_DIR)/
	cd $(AUDIT_NODE_DIR) && npm ci --no-audit --no-fund
	touch $@

# Its packages before its configure, as bench may be asked for alone.
web-bench: web-page $(WEB_NODE_DIR)/.installed
	@scripts/install-deps bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel --target draw_frame_timer
	cmake --build $(WEB_WORK_DIR)/cmake --parallel --target web_draw_frame_timer

# docs/combinations.*, the chart of every stick combination, from the
# program's own code.
chart:
	@scripts/install-deps unit
	$(CONFIGURE_WITH_TESTS)
	cmake --build $(BUILD_DIR) --parallel --target chart_frames
	generators/chart.py --frames $(BUILD_DIR)/tests/chart_frames

# A session's timeline through the six rules, from the program's own code:
# make timeline SESSION=FILE OUT=FILE.png draws SESSION into OUT. The names
# are read from the environment, where make puts what the command line set,
# so that any character in them is taken as it is.
TIMELINE_EXAMPLE := docs/timeline-example
timeline:
	@[ -n "$$SESSION" ] && [ -n "$$OUT" ] || \
	    { echo "usage: make timeline SESSION=FILE OUT=FILE.png" >&2; exit 2; }
	@$(MAKE) --no-print-directory session-timeline-helper
	tools/timeline.py "$$SESSION" -o "$$OUT" --helper $(TIMELINE_HELPER)

# docs/timeline-example.png, the worked example's picture, drawn again, and
# its summary for docs/sessions.md.
timeline-example: session-timeline-helper
	tools/timeline.py $(TIMELINE_EXAMPLE).txt -o $(TIMELINE_EXAMPLE).png --helper $(TIMELINE_HELPER)
	tools/timeline.py --summary $(TIMELINE_EXAMPLE).txt --helper $(TIMELINE_HELPER)

# The helper alone, as the plain build makes it: the folder's tests are
# neither turned on nor off.
session-timeline-helper:
	@scripts/install-deps timeline
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel --target session_timeline

# The desktop and console programs with every test.
compile:
	$(CONFIGURE_WITH_TESTS)
	cmake --build $(BUILD_DIR) --parallel

# Keeps what the ARM builds and the page's SDK were downloaded from, and the
# page tests' npm packages, so that the next run needs no network; distclean
# removes those too.
clean:
	rm -rf $(BUILD_DIR) $(CONSOLE_BUILD_DIR) $(SANITIZE_BUILD_DIR) $(WEB_BUILD_DIR) $(FUZZ_BUILD_DIR) \
	    $(RULES_BUILD_DIR) $(DEB_BUILD_DIR)
	[ ! -d $(ARM_BUILD_DIR) ] || find $(ARM_BUILD_DIR) -mindepth 1 -maxdepth 1 \
	    ! -path $(ARM_DOWNLOADS_DIR) -exec rm -rf {} +
	[ ! -d $(WEB_WORK_DIR) ] || find $(WEB_WORK_DIR) -mindepth 1 -maxdepth 1 \
	    ! -path $(WEB_NODE_DIR_REL) -exec rm -rf {} +

distclean: clean
	rm -rf $(ARM_BUILD_DIR) $(WEB_WORK_DIR)
