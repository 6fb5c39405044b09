# The commands of the project (see README.md):
#   make run   - set up, build, assemble dist/ and start QuilloChat under Wine
#   make test  - set up, build and run every test; ends with ctest's summary
#   make bench - set up, build and run the benchmark programs
#   make fuzz  - set up, build and fuzz every window-free reader for FUZZ_SECONDS each
#   make package - set up, build, then the installer and the portable zip in build/package/
BUILD := build
JOBS  ?= $(shell nproc)
# The architecture Wine can run here: i686 normally, x86_64 where the kernel has no 32-bit support. The
# kernel is asked, not Wine, which set-up may not have installed yet.
ARCH  := $(shell scripts/runarch.sh)
# The tree that tests and `make run` use, and the tree of the shipped 32-bit programs.
WINDIR  := $(BUILD)/win-$(ARCH)
SHIPDIR := $(BUILD)/win-i686
# The reference chat server, its residents, its tests and load benchmark: a native Linux build.
NATIVEDIR := $(BUILD)/native
export QUILLO_ARCH := $(ARCH)
# Fuzzing time per target for `make fuzz`; `make test` fuzzes each target briefly.
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS := 10

.PHONY: all setup build ship test run bench fuzz package clean

all: build

setup:
	@scripts/setup.sh

$(BUILD)/win-%/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD)/win-$* -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-$*.cmake \
	      -DQUILLO_JPEG_PREFIX=$(CURDIR)/$(BUILD)/deps/libjpeg-$* >/dev/null

$(NATIVEDIR)/CMakeCache.txt: | setup
	cmake -S server -B $(NATIVEDIR) >/dev/null

build: setup $(WINDIR)/CMakeCache.txt $(SHIPDIR)/CMakeCache.txt $(NATIVEDIR)/CMakeCache.txt
	cmake --build $(NATIVEDIR) -j$(JOBS)
	cmake --build $(WINDIR) -j$(JOBS)
ifneq ($(ARCH),i686)
	cmake --build $(SHIPDIR) -j$(JOBS) --target QuilloChat
	cmake --build $(SHIPDIR) -j$(JOBS) --target QuilloSkin
	cmake --build $(SHIPDIR) -j$(JOBS) --target skins_data lang_data
endif

# The native tests and a short run of every fuzz target come first (minutes); the Windows summary closes
# the output. All of them always run.
# The Windows test programs run one at a time: they share one display, and windows of two programs
# side by side would take the keyboard focus from each other. GTEST_BRIEF keeps a failing program's
# output to its failures, so they are not lost among the passing cases.
test: package
	@export GTEST_BRIEF=1; native=0; ctest --test-dir $(NATIVEDIR) --output-on-failure --timeout 300 || native=$$?; \
	 fuzz=0; scripts/fuzz.sh --seconds $(FUZZ_SMOKE_SECONDS) || fuzz=$$?; \
	 windows=0; QUILLO_WINE_MANAGED=N scripts/wine-env.sh ctest --test-dir $(WINDIR) --output-on-failure --timeout 600 || windows=$$?; \
	 if [ $$native -ne 0 ]; then echo "native tests (chatserver) FAILED, see above"; fi; \
	 if [ $$fuzz -ne 0 ]; then echo "fuzz targets FAILED, see above"; fi; \
	 [ $$native -eq 0 ] && [ $$fuzz -eq 0 ] && [ $$windows -eq 0 ]

# The installer and the portable zip of the shipped 32-bit programs (the package tests read them).
package: build
	@scripts/package.sh $(SHIPDIR) $(BUILD)/package

run: build
	@scripts/wine-env.sh scripts/run.sh $(WINDIR) $(APP)

bench: build
	@scripts/wine-env.sh scripts/bench.sh $(WINDIR)

fuzz: setup
	@scripts/fuzz.sh --seconds $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)/win-* $(BUILD)/package $(NATIVEDIR) $(BUILD)/fuzz $(BUILD)/demo dist
