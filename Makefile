# A thin front end over CMake's presets, so that `make` and `make test` just
# work. Under CI (CI=true) warnings are errors.
PRESET ?= $(if $(CI),ci,default)
PREFIX ?= /usr/local

.PHONY: all build run test bench sanitize memcheck lint check install clean

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# Only what the interactive program needs, not the tests and benchmarks.
run:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target allele-mle
	build/allele-mle

test: build
	ctest --preset $(PRESET)

bench: build
	build/estimators_bench
	build/batch_bench
	build/fit_bench
	build/plan_bench

sanitize:
	cmake --workflow --preset sanitize

memcheck: build
	scripts/memcheck $(PRESET)

lint: build
	scripts/lint

check: test sanitize memcheck lint

install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-sanitize
