# A thin front end over CMake's presets, so that `make` and `make test` just
# work. Under CI (CI=true) warnings are errors.
PRESET ?= $(if $(CI),ci,default)
PREFIX ?= /usr/local
VERSION := $(shell sed -n 's/^project.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

.PHONY: all build run test bench sanitize memcheck lint check install clean r-package r-install

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# Only what the interactive program needs, not the tests and benchmarks.
run:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target allele-mle
	build/allele-mle

# The R package's check compares its fit with build/allele-mle-batch.
test: build
	ctest --preset $(PRESET)
	scripts/r-package --check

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

# The R package: build/allelemle_VERSION.tar.gz, and its installation into
# the first library of R's library path.
r-package:
	scripts/r-package

r-install: r-package
	R CMD INSTALL build/allelemle_$(VERSION).tar.gz

clean:
	rm -rf build build-sanitize
