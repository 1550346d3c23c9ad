# Tavlio: `make run` and `make test` do everything on a fresh machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test
# Ninja for a new build folder: it compiles a target's files while the libraries it
# links are still being built, where make waits. A folder keeps its first generator.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

.PHONY: run test build build-test deps deps-build deb lint-js lint-cpp test-host test-ui test-e2e test-vocab test-package test-licences bench vocab clean

# What the build needs first; then the displays, browsers and LibreOffice the program and
# its tests need (make test installs those while it builds).
deps-build:
	@scripts/install-deps build

deps: deps-build
	@scripts/install-deps

# Release build: no automation, web inspector unreachable.
build: deps
	@cmake $(call generator,$(BUILD)) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIO_AUTOMATION=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavlio tavlio-check

# Test build: WebDriver may drive its tavlio; tavlio-release beside it is the release
# program (no automation) built from the same core; also the host tests and benchmarks.
build-test: deps-build
	@cmake $(call generator,$(TEST_BUILD)) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIO_AUTOMATION=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

# Debian packages (tavlio, tavlio-exam-session) in dist/, built with the settings of
# debian/school.mk; see README "For skolens IT".
deb: deps
	@rm -rf dist && mkdir -p dist
	dpkg-buildpackage -b -us -uc -j$(JOBS) \
	  --buildinfo-file=dist/tavlio.buildinfo --buildinfo-option=-udist \
	  --changes-file=dist/tavlio.changes --changes-option=-udist

# The package test reuses dist/ while nothing that goes into the package has changed.
DEB_VERSION = $(shell dpkg-parsechangelog -S Version)
DEB_ARCH = $(shell dpkg --print-architecture)
DEB_INPUTS = CMakeLists.txt $(shell find src ui data tools/pack-assets tools/embed-text.cmake debian/source -type f) \
  $(wildcard debian/control debian/changelog debian/copyright debian/rules debian/school.mk debian/README.Debian \
  debian/*.install debian/*.docs debian/*.lintian-overrides)
dist/tavlio_$(DEB_VERSION)_$(DEB_ARCH).deb: $(DEB_INPUTS)
	@$(MAKE) --no-print-directory deb

test-package: deps
	@$(MAKE) --no-print-directory dist/tavlio_$(DEB_VERSION)_$(DEB_ARCH).deb
	scripts/with-display node --test --test-concurrency=1 tests/package/

run: build
	./$(BUILD)/tavlio

# The build starts once its own packages are in, while the rest install. Then the suites
# run side by side (TEST_JOBS at a time), each one's output printed whole when it ends.
# The end-to-end files, the longest suite, start first and run three at a time, each on
# its own display. The package test comes last: beside the exam-room file's first
# minutes it made that file fail (seen in two runs of three; not yet understood).
TEST_JOBS ?= 4
test:
	@$(MAKE) --no-print-directory -j2 build-test deps
	@$(MAKE) -k -j$(TEST_JOBS) --output-sync=target --no-print-directory test-e2e test-host test-ui lint-js lint-cpp test-vocab test-licences test-package

# Style of the page's scripts, the tests and the benchmarks (eslint.config.js).
lint-js: deps
	npx --no-install eslint .

test-host:
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

test-ui:
	node --test tests/ui/

# Style only: the C++ sources must already be as .clang-format writes them.
# `clang-format -i` on a file fixes what this reports.
CPP_SOURCES = $(shell find src tests/host bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \))
lint-cpp:
	@clang-format --dry-run --Werror $(CPP_SOURCES)

test-vocab:
	@if [ -x tools/vocab/check ]; then tools/vocab/check --validate; fi

# debian/copyright: every file's licences combine with each other and with the
# program's GPL-3.0-or-later, and every vocabulary file names its sources.
test-licences:
	tools/licences/check-copyright
	node --test tests/licences/

# TAVLIO_E2E_JOBS files at a time (default 3), each on its own display and temporary
# folder; the closing lines sum up all files ("# pass N", "# fail N").
test-e2e:
	scripts/run-e2e.mjs tests/e2e/

bench: build-test deps
	@bench/run-all

vocab:
	$(MAKE) -C tools/vocab

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-deb dist
