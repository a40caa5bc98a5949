# make run: set up, build and start Ferrowind.  make test: set up, build and run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DFERROWIND_WERROR=ON
endif

.PHONY: setup configure build run test bench sanitize format format-check clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/ferrowind

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*Bench; do echo "== $$b"; $$b; done

# The core and its tests under AddressSanitizer and UndefinedBehaviorSanitizer, then under ThreadSanitizer.
sanitize: setup
	@cmake -S . -B build-sanitize -G Ninja -DFERROWIND_SANITIZE=ON -DFERROWIND_BUILD_UI=OFF -DFERROWIND_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)
	@cmake -S . -B build-tsan -G Ninja -DFERROWIND_SANITIZE=thread -DFERROWIND_BUILD_UI=OFF -DFERROWIND_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# Every C++ file in the project's own folders, formatted by the repository's .clang-format.
FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp')
format: setup
	@clang-format -i $(FORMAT_FILES)

format-check: setup
	@clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-tsan
