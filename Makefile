# Front door: `make` builds build/orxterm, build/orxscr and build/orxrec, `make test` builds and runs every test,
# `make demo` runs orxterm in demo/, `make fuzz` runs every fuzzer for FUZZ_SECONDS each,
# `make deps` installs the Debian packages the build needs.
# `make install` (PREFIX, DESTDIR), `make uninstall` and `make deb` (build/orxterm_VERSION_ARCH.deb).
# ARCH=arm64 or ARCH=armhf cross-builds for that Debian architecture in build-ARCH/ (`make deb ARCH=arm64`
# gives build-arm64/orxterm_VERSION_arm64.deb); `make test ARCH=arm64` runs the tests under qemu-user;
# `make deps-arm64` installs that architecture's cross compiler and libraries.

PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
DEB_PACKAGES := g++ cmake make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev \
                libvterm-dev libasound2-dev libncurses-dev clang libclang-rt-14-dev \
                libsdl2-dev libx11-dev zlib1g-dev libpng-dev libchafa-dev libjpeg-dev console-data \
                xvfb xdotool x11-apps asciinema mandoc lintian dpkg-dev openssh-server openssh-client \
                bash-completion zsh desktop-file-utils libtomlplusplus-dev screen \
                nlohmann-json3-dev ffmpeg libpulse-dev pulseaudio pulseaudio-utils file \
                libmosquitto-dev mosquitto mosquitto-clients openssl libsystemd-dev
# What a cross build needs of the target architecture (installed as PACKAGE:ARCH), and of the build
# machine's own.
CROSS_DEB_PACKAGES := libasound2-dev libsdl2-dev zlib1g-dev libpng-dev libpulse-dev libvterm-dev libncurses-dev \
                      libchafa-dev libjpeg-dev libtomlplusplus-dev libgtest-dev libgmock-dev libasound2-plugins \
                      libsystemd-dev libmosquitto-dev
CROSS_TOOL_PACKAGES = crossbuild-essential-$(1) qemu-user-static file
CROSS_ARCHES := arm64 armhf
ARCH ?=
ifneq ($(filter-out $(CROSS_ARCHES),$(ARCH)),)
  $(error ARCH=$(ARCH): this Makefile cross-builds for $(CROSS_ARCHES))
endif
# The build folders and the configure options of the architecture; the sanitizers do not run under
# qemu-user, so a cross test build goes without them.
ifeq ($(ARCH),)
  BUILD_DIR := build
  TEST_DIR := build-test
  ARCH_CONFIGURE :=
  TEST_SANITIZE := -DORX_SANITIZE=ON
  DEPS_TARGET := deps
else
  BUILD_DIR := build-$(ARCH)
  TEST_DIR := build-test-$(ARCH)
  ARCH_CONFIGURE := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain/$(ARCH).cmake
  TEST_SANITIZE := -DORX_SANITIZE=OFF
  DEPS_TARGET := deps-$(ARCH)
endif

.PHONY: all build test fuzz demo deps bench clean install uninstall deb pictures $(CROSS_ARCHES:%=deps-%) smoke-deb

all: build

# Installs the missing packages (names with :ARCH for another architecture) as root; prints the command
# otherwise. $(1): the packages; $(2): the architecture to add to dpkg first, if any.
define install_packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then echo "deps: every package is installed"; exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "deps: installing$$missing"; \
	  if [ -n "$(2)" ] && ! dpkg --print-foreign-architectures | grep -qx "$(2)"; then dpkg --add-architecture $(2); fi; \
	  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $$missing; \
	else \
	  echo "deps: missing packages; run:"; \
	  [ -z "$(2)" ] || echo "  sudo dpkg --add-architecture $(2)"; \
	  echo "  sudo apt-get update && sudo apt-get install -y$$missing"; \
	  exit 1; \
	fi
endef

deps:
	$(call install_packages,$(DEB_PACKAGES))

$(CROSS_ARCHES:%=deps-%): deps-%:
	$(call install_packages,$(call CROSS_TOOL_PACKAGES,$*) $(CROSS_DEB_PACKAGES:%=%:$*),$*)

.deps-checked$(ARCH:%=-%): Makefile
	@$(MAKE) --no-print-directory $(DEPS_TARGET)
	@touch $@

build: .deps-checked$(ARCH:%=-%)
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DORX_TESTS=OFF $(ARCH_CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The benches are built with the tests, so that a change to what they call cannot leave them broken
# (they need the benchmark library, which only the machine's own architecture has here).
TEST_CONFIGURE := cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug $(TEST_SANITIZE) -DORX_TESTS=ON \
                  $(if $(ARCH),,-DORX_BENCH=ON) $(ARCH_CONFIGURE)

test: .deps-checked$(ARCH:%=-%)
	$(TEST_CONFIGURE)
	cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 > ctest.log 2>&1; status=$$?; \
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
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes what the last `make install` wrote, as build/install_manifest.txt lists it.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DORX_INSTALL_MANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake

deb: build
	cd $(BUILD_DIR) && cpack -G DEB

# The package of ARCH unpacked and run as a user would first run it: --version, and a --fast road
# to the warning screen on a pseudo-terminal (under qemu-user for another architecture).
smoke-deb: deb
	tools/smoke-test-package $(BUILD_DIR)/orxterm_*_$(or $(ARCH),$(shell dpkg --print-architecture)).deb

bench: .deps-checked
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORX_TESTS=OFF -DORX_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in console_bench render_bench tone_bench pulse_bench raster_bench window_bench orxscr_bench footage_bench control_bench; do \
	  if [ -x build-bench/bench/$$b ]; then echo "== $$b"; build-bench/bench/$$b || exit 1; fi; \
	done
	@echo "== package sizes (of the packages built so far: make deb [ARCH=arm64|armhf])"
	@for deb in build/orxterm_*.deb $(foreach a,$(CROSS_ARCHES),build-$(a)/orxterm_*_$(a).deb); do \
	  [ -f "$$deb" ] || continue; \
	  echo "$$(dpkg-deb --field $$deb Architecture): $$(stat -c %s $$deb) bytes, installed $$(dpkg-deb --field $$deb Installed-Size) KiB ($$deb)"; \
	done

clean:
	rm -rf build build-test build-bench .deps-checked $(foreach a,$(CROSS_ARCHES),build-$(a) build-test-$(a) .deps-checked-$(a))
