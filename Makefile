# Front door: `make run` and `make test` install what is missing, build, and go.
BUILD      ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD  ?= build-deb
WEB_BUILD  ?= build-web
CMAKE_GEN  := -G Ninja
CTEST_ARGS ?= --output-on-failure -j$(shell nproc)
# The tests that start the built program in a terminal or a window, and the checks of what
# gets installed; `make check` leaves them out.
CHECK_EXCLUDE := e2e|package
# Each target installs only what it needs (scripts/packages-*.txt).
PACKAGES     := scripts/packages
RUN_DEPS     := $(PACKAGES)-run.txt
DEB_DEPS     := $(RUN_DEPS) $(PACKAGES)-deb.txt
TEST_DEPS    := $(DEB_DEPS) $(PACKAGES)-test.txt $(PACKAGES)-terminals.txt
BENCH_DEPS   := $(TEST_DEPS) $(PACKAGES)-bench.txt
# A build directory that `make run` makes leaves the tests out, so running needs none of
# the test packages; the targets that run tests switch them on in the same directory.
TESTS ?= ON

.PHONY: all deps deps-run deps-deb deps-test deps-bench build build-tests run install \
        uninstall check test test-plain test-asan test-fuzz test-deb deb test-web web bench \
        fuzz clean format

all: build

deps: deps-bench

deps-run:
	@sh scripts/install-deps.sh $(RUN_DEPS)

deps-deb:
	@sh scripts/install-deps.sh $(DEB_DEPS)

deps-test:
	@sh scripts/install-deps.sh $(TEST_DEPS)

deps-bench:
	@sh scripts/install-deps.sh $(BENCH_DEPS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPGEN_TESTS=$(TESTS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

build-tests: $(BUILD)/build.ninja
	@grep -qx 'APPGEN_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DAPPGEN_TESTS=ON >/dev/null
	cmake --build $(BUILD)

run: TESTS = OFF
run: deps-run $(BUILD)/build.ninja
	cmake --build $(BUILD) --target appgen
	$(abspath $(BUILD))/appgen $(ARGS)

# `make install` honours DESTDIR, and PREFIX (else the configured CMAKE_INSTALL_PREFIX,
# /usr/local by default); `make uninstall` (with the same DESTDIR) removes what the last
# install put in place.
install: TESTS = OFF
install: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

uninstall:
	sh scripts/uninstall.sh $(BUILD)/install_manifest.txt

test: deps-test test-plain test-asan test-fuzz test-deb test-web

test-plain: deps-test build-tests
	cd $(BUILD) && ctest $(CTEST_ARGS)

# The edit-compile-test loop: the unit and in-process tests only.
check: deps-test build-tests
	cd $(BUILD) && ctest $(CTEST_ARGS) -LE '$(CHECK_EXCLUDE)'

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DAPPGEN_SANITIZE=ON

test-asan: deps-test $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_ARGS)

# The Debian package, built from a clean copy of the tracked files into $(DEB_BUILD)/.
deb: deps-deb
	sh scripts/build-deb.sh $(DEB_BUILD)

test-deb: deps-test deb
	sh scripts/test-deb.sh $(DEB_BUILD)

# Configured again: the references' libraries may have come in after the last configure.
bench: deps-bench build-tests web
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) --target benchmarks
	sh bench/run.sh $(BUILD) $(WEB_BUILD)

test-fuzz: deps-test
	sh scripts/fuzz.sh short

# The browser page (build-web/appgen.html): its libraries are built once into a cache by
# scripts/build-web-deps.sh, which also installs emscripten and Chromium.
web: deps-run
	@prefix=$$(sh scripts/build-web-deps.sh) && \
	  NODE_OPTIONS=--no-experimental-fetch emcmake cmake -S . -B $(WEB_BUILD) $(CMAKE_GEN) \
	    -DCMAKE_BUILD_TYPE=Release -DAPPGEN_WEB_DEPS="$$prefix" >/dev/null && \
	  cmake --build $(WEB_BUILD)

test-web: deps-test web build-tests
	python3 tests/web/page_test.py $(WEB_BUILD)/appgen.html $(BUILD)/web_reference

fuzz: deps-test
	sh scripts/fuzz.sh long

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(WEB_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
