# Front door: `make run` and `make test` install what is missing, build, and go.
BUILD      ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD  ?= build-deb
WEB_BUILD  ?= build-web
CMAKE_GEN  := -G Ninja
CTEST_ARGS ?= --output-on-failure -j$(shell nproc)

.PHONY: all deps build run install uninstall test test-plain test-asan test-fuzz test-deb deb \
        test-web web bench fuzz clean format

all: build

deps:
	@sh scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: deps build
	./$(BUILD)/appgen $(ARGS)

# `make install` honours DESTDIR, and PREFIX (else the configured CMAKE_INSTALL_PREFIX,
# /usr/local by default); `make uninstall` (with the same DESTDIR) removes what the last
# install put in place.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

uninstall:
	sh scripts/uninstall.sh $(BUILD)/install_manifest.txt

test: deps test-plain test-asan test-fuzz test-deb test-web

test-plain: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DAPPGEN_SANITIZE=ON

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_ARGS)

# The Debian package, built from a clean copy of the tracked files into $(DEB_BUILD)/.
deb: deps
	sh scripts/build-deb.sh $(DEB_BUILD)

test-deb: deb
	sh scripts/test-deb.sh $(DEB_BUILD)

bench: deps build web
	cmake --build $(BUILD) --target benchmarks
	sh bench/run.sh $(BUILD) $(WEB_BUILD)

test-fuzz:
	sh scripts/fuzz.sh short

# The browser page (build-web/appgen.html): its libraries are built once into a cache by
# scripts/build-web-deps.sh, which also installs emscripten and Chromium.
web:
	@prefix=$$(sh scripts/build-web-deps.sh) && \
	  NODE_OPTIONS=--no-experimental-fetch emcmake cmake -S . -B $(WEB_BUILD) $(CMAKE_GEN) \
	    -DCMAKE_BUILD_TYPE=Release -DAPPGEN_WEB_DEPS="$$prefix" >/dev/null && \
	  cmake --build $(WEB_BUILD)

test-web: web build
	python3 tests/web/page_test.py $(WEB_BUILD)/appgen.html $(BUILD)/web_reference

fuzz: deps
	sh scripts/fuzz.sh long

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(WEB_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
