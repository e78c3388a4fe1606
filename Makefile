# Thin wrapper around CMake; see README.md.
BUILD_DIR := build
CONSOLE_BUILD_DIR := build-console
SANITIZE_BUILD_DIR := build-sanitize
ARM_BUILD_DIR := build-arm
JOBS := $(shell nproc)

.PHONY: build run test test-unit-sanitized test-arm console bench chart compile clean

build:
	@tools/install-deps build
	@$(MAKE) --no-print-directory compile

# The pictures are read relative to the working directory: run from here.
run: build
	$(BUILD_DIR)/stickscope

# Everything: the desktop and console programs with the unit, pixel and
# end-to-end tests; the unit tests again under ASan and UBSan; the SDL-free
# parts built for ARMv4T and tested under qemu-arm.
test:
	@tools/install-deps test
	@$(MAKE) --no-print-directory compile
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)
	@$(MAKE) --no-print-directory test-unit-sanitized
	@$(MAKE) --no-print-directory test-arm

test-unit-sanitized:
	@tools/install-deps test
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTICKSCOPE_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD_DIR) --parallel
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --label-regex unit

test-arm:
	@tools/install-deps arm
	cmake -S . -B $(ARM_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-toolchain.cmake \
	    -DSTICKSCOPE_CROSS_PREFIX=arm-linux-gnueabi- -DSTICKSCOPE_RULES_ONLY=ON \
	    -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-arm
	cmake --build $(ARM_BUILD_DIR) --parallel
	cd $(ARM_BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

console:
	@tools/install-deps build
	cmake -S . -B $(CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(CONSOLE_BUILD_DIR) --parallel

bench:
	@tools/install-deps bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel --target frame_bench
	tools/bench $(BUILD_DIR)/tests/frame_bench

# docs/combinations.*, the chart of every stick combination, from the
# program's own code.
chart:
	@tools/install-deps test
	@$(MAKE) --no-print-directory compile
	tools/chart.py --frames $(BUILD_DIR)/tests/chart_frames

compile:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel

clean:
	rm -rf $(BUILD_DIR) $(CONSOLE_BUILD_DIR) $(SANITIZE_BUILD_DIR) $(ARM_BUILD_DIR)
