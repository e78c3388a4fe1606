# Thin wrapper around CMake; see README.md.
BUILD_DIR := build
CONSOLE_BUILD_DIR := build-console

.PHONY: build run test console compile clean

build:
	@tools/install-deps build
	@$(MAKE) --no-print-directory compile

# The pictures are read relative to the working directory: run from here.
run: build
	$(BUILD_DIR)/stickscope

test:
	@tools/install-deps test
	@$(MAKE) --no-print-directory compile
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $$(nproc)

console:
	@tools/install-deps build
	cmake -S . -B $(CONSOLE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSTICKSCOPE_CONSOLE=ON
	cmake --build $(CONSOLE_BUILD_DIR) --parallel

compile:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel

clean:
	rm -rf $(BUILD_DIR) $(CONSOLE_BUILD_DIR)
