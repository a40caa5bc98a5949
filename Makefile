# make run: set up, build and start Ferrowind.  make test: set up, build and run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= $(HOME)/.local
ifeq ($(CI),true)
CMAKE_FLAGS += -DFERROWIND_WERROR=ON
endif
# The application alone (make run, make install) or with its tests and benchmarks (make test, make bench);
# switching between them reconfigures but rebuilds nothing that both share.
APP_FLAGS = -DFERROWIND_BUILD_TESTS=OFF -DFERROWIND_BUILD_BENCH=OFF
ALL_FLAGS = -DFERROWIND_BUILD_TESTS=ON -DFERROWIND_BUILD_BENCH=ON

.PHONY: setup setup-app configure configure-app build build-app run install test bench sanitize format format-check clean

setup:
	@scripts/setup

setup-app:
	@scripts/setup app

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) $(ALL_FLAGS) >/dev/null

configure-app: setup-app
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) $(APP_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-app: configure-app
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ferrowind

run: build-app
	$(BUILD_DIR)/bin/ferrowind

install: configure-app
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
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
