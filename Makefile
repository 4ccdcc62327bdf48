# Front door: `make` builds build/orxterm, build/orxscr and build/orxrec, `make test` builds and runs every test,
# `make demo` runs orxterm in demo/, `make fuzz` runs every fuzzer for FUZZ_SECONDS each,
# `make deps` installs the Debian packages the build needs.
# `make install` (PREFIX, DESTDIR), `make uninstall` and `make deb` (build/orxterm_VERSION_ARCH.deb).

PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
DEB_PACKAGES := g++ cmake make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev \
                libvterm-dev libasound2-dev libncurses-dev clang libclang-rt-14-dev \
                libsdl2-dev libx11-dev zlib1g-dev libpng-dev libchafa-dev libjpeg-dev console-data \
                xvfb xdotool x11-apps asciinema mandoc lintian dpkg-dev openssh-server openssh-client \
                bash-completion zsh desktop-file-utils libtomlplusplus-dev

.PHONY: all build test fuzz demo deps bench clean install uninstall deb pictures

all: build

# Installs the missing packages as root; prints the command otherwise.
deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then echo "deps: every package is installed"; exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "deps: installing$$missing"; \
	  DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	else \
	  echo "deps: missing packages; run:"; \
	  echo "  sudo apt-get install -y$$missing"; \
	  exit 1; \
	fi

.deps-checked: Makefile
	@$(MAKE) --no-print-directory deps
	@touch $@

build: .deps-checked
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORX_TESTS=OFF
	cmake --build build -j $(JOBS)

TEST_CONFIGURE := cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DORX_SANITIZE=ON -DORX_TESTS=ON

test: .deps-checked
	$(TEST_CONFIGURE)
	cmake --build build-test -j $(JOBS)
	@cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 300 > ctest.log 2>&1; status=$$?; \
	  cat ctest.log; grep -E 'tests passed|tests failed' ctest.log | tail -n 1; exit $$status

# In the test build; each fuzzer grows its corpus in build-test/fuzz-corpus/NAME.
fuzz: .deps-checked
	$(TEST_CONFIGURE) -DORX_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build-test -j $(JOBS) --target fuzz

demo: build
	cd demo && PATH="$$PWD:$$PATH" ../build/orxterm

# The README's pictures in docs/pictures/, drawn from demo/ by orxscr and by orxterm in a window
# under Xvfb.
pictures: build
	tools/make-pictures build docs/pictures

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` wrote, as build/install_manifest.txt lists it.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DORX_INSTALL_MANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake

deb: build
	cd build && cpack -G DEB

bench: .deps-checked
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORX_TESTS=OFF -DORX_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in console_bench render_bench tone_bench raster_bench window_bench orxscr_bench; do \
	  if [ -x build-bench/bench/$$b ]; then echo "== $$b"; build-bench/bench/$$b || exit 1; fi; \
	done

clean:
	rm -rf build build-test build-bench .deps-checked
