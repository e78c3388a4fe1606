# Thin wrapper around CMake; see README.md.
BUILD_DIR := build

.PHONY: build run test deps-build deps-test clean

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps test

build: deps-build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) --parallel

test: deps-test build
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $$(nproc)

clean:
	rm -rf $(BUILD_DIR)
