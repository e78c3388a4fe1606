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

.PHONY: build run test test-fresh test-unit-sanitized test-arm console bench chart compile clean \
    distclean

# The desktop program alone, with only what it needs installed.
build:
	@tools/install-deps build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_TESTS=OFF
	cmake --build $(BUILD_DIR) --parallel --target stickscope

# The pictures are read relative to the working directory: run from here.
run: build
	$(BUILD_DIR)/stickscope

# Everything: the desktop and console programs with the unit, pixel and
# end-to-end tests; the unit tests again under ASan and UBSan; the ARM builds
# of test-arm.
test:
	@tools/install-deps test
	@$(MAKE) --no-print-directory compile
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)
	@$(MAKE) --no-print-directory test-unit-sanitized
	@$(MAKE) --no-print-directory test-arm

# make run and make test as the README gives them, on a fresh Debian 12
# machine: a debootstrap root, in a chroot, as root. JOBS, if given, is passed on.
test-fresh:
	@tools/install-deps fresh
	/usr/bin/python3 tests/fresh/test_fresh_machine.py $(if $(filter command line,$(origin JOBS)),--jobs $(JOBS))

test-unit-sanitized:
	@tools/install-deps test
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTICKSCOPE_SANITIZE=ON \
	    -DSTICKSCOPE_TESTS=ON
	cmake --build $(SANITIZE_BUILD_DIR) --parallel
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --label-regex unit

# The console program linked as the README says, against a stand-in console
# SDK; and the desktop program with every test, built for 32-bit ARM against
# Debian's armel SDL and run under qemu-arm. What they are built from is
# downloaded once into $(ARM_BUILD_DIR).
test-arm:
	@tools/install-deps arm
	tools/build-console-sdk $(ARM_SDK) $(ARM_DOWNLOADS)
	tools/make-armel-sysroot $(ARM_SYSROOT) $(ARM_DOWNLOADS)
	cmake -S . -B $(ARM_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/armel-desktop-toolchain.cmake \
	    -DSTICKSCOPE_ARMEL_SYSROOT=$(ARM_SYSROOT) -DSTICKSCOPE_CONSOLE_SDK=$(ARM_SDK) \
	    -DSTICKSCOPE_ARM_DOWNLOADS=$(ARM_DOWNLOADS) -DSTICKSCOPE_TESTS=ON
	cmake --build $(ARM_BUILD_DIR) --parallel
	cd $(ARM_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

console:
	@tools/install-deps build
	cmake -S . -B $(CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(CONSOLE_BUILD_DIR) --parallel

# What a frame costs here, and in instructions here and on the console's ARM.
bench:
	@tools/install-deps bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel --target frame_bench one_frame
	tools/build-console-sdk $(ARM_SDK) $(ARM_DOWNLOADS)
	cmake -S . -B $(ARM_CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-toolchain.cmake \
	    -DSTICKSCOPE_CROSS_PREFIX=arm-linux-gnueabi- \
	    -DSTICKSCOPE_SDK_DIR=$(ARM_SDK) -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(ARM_CONSOLE_BUILD_DIR) --parallel --target one_frame
	tools/bench $(BUILD_DIR)/tests/bench/frame_bench $(BUILD_DIR)/tests/bench/one_frame \
	    $(ARM_CONSOLE_BUILD_DIR)/tests/bench/one_frame

# docs/combinations.*, the chart of every stick combination, from the
# program's own code.
chart:
	@tools/install-deps test
	@$(MAKE) --no-print-directory compile
	tools/chart.py --frames $(BUILD_DIR)/tests/chart_frames

# The desktop and console programs with every test.
compile:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_TESTS=ON
	cmake --build $(BUILD_DIR) --parallel

# Keeps what the ARM builds were downloaded from, so that the next run needs
# no network; distclean removes that too.
clean:
	rm -rf $(BUILD_DIR) $(CONSOLE_BUILD_DIR) $(SANITIZE_BUILD_DIR)
	[ ! -d $(ARM_BUILD_DIR) ] || find $(ARM_BUILD_DIR) -mindepth 1 -maxdepth 1 \
	    ! -path $(ARM_DOWNLOADS_DIR) -exec rm -rf {} +

distclean: clean
	rm -rf $(ARM_BUILD_DIR)
