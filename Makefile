# The two commands: `make demo` builds both programs and shows one run in
# the emulator; `make test` runs every test. Both install what they need,
# as `make setup` does (everything make test needs). `make`, `make install`,
# `make windows` and `make web` install nothing and need no network: what
# they lack they name at once, with `make setup`.
BUILD ?= build
# The host tools built for Windows (MinGW-w64), tested under Wine.
WINBUILD ?= $(BUILD)-win
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# The host test suites once more, built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (any report ends the test as failed), at
# -O0 with line tables, which builds in a fraction of the time -O2 takes.
SANITIZE_BUILD ?= build-asan
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
HOST_SUITES = host_tests zavilink_tests zavitune_tests

# make web-serve's port (0: any free one).
WEB_PORT ?= 8000

.PHONY: all install setup windows web web-serve demo test sanitize bench fuzz dist format clean

# $(call needs,COMMANDS,WHAT): stops at once, naming make setup, when one
# of the commands is missing (CMake names the libraries it lacks itself).
needs = @for c in $(1); do command -v $$c >/dev/null 2>&1 || { printf "make: %s is missing, \
	which %s needs:\nmake setup installs it\n" $$c "$(2)" >&2; exit 1; }; done

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	$(call needs,cmake g++ python3,the build)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Everything make test needs (and so make, make windows, make web and make
# dist too), installed where missing: Debian's packages with apt-get, the
# npm packages with npm ci. The one target but demo and test that fetches.
setup:
	scripts/setup.sh test

# The host tools, their manual pages, what a DOS drive takes and the docs
# (cmake/install.cmake) under PREFIX (CMake's CMAKE_INSTALL_PREFIX,
# /usr/local, unless given), inside DESTDIR when that is given.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

windows: $(WINBUILD)/Makefile
	cmake --build $(WINBUILD) -j $(JOBS)

# Optimised for size and without debug information: it builds in about
# half the time, and the release strips the program anyway. Its end to
# end test of zavilink.exe takes the DOS programs from $(BUILD).
$(WINBUILD)/Makefile:
	$(call needs,cmake x86_64-w64-mingw32-g++-posix,the Windows build)
	cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=MinSizeRel -DZAVI_HOST_BUILD=$(abspath $(BUILD))

# The browser page in $(BUILD)/web (the DOS programs in DOSBox's
# WebAssembly build, the npm package make setup fetches); web-serve
# serves it on this machine and prints the address to open.
web: $(BUILD)/Makefile
	@python3 scripts/webpage.py --check
	cmake --build $(BUILD) -j $(JOBS) --target web

web-serve: web
	python3 scripts/web-serve.py --port $(WEB_PORT) $(BUILD)/web

# make demo DOSBOX=PATH runs it in that DOSBox (0.74 or Staging); without
# it, in dosbox-staging when that is on PATH, else in DOSBox 0.74.
DOSBOX ?=

demo:
	scripts/setup.sh
	$(MAKE) all
	python3 scripts/demo.py $(BUILD) "$(DOSBOX)"

test:
	scripts/setup.sh test
	$(MAKE) all windows web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(WINBUILD) && ctest --output-on-failure -j $(JOBS)
	@awk '/^DOSBox-X: [0-9]+ runs, [0-9]+ retried/ {runs += $$2; retried += $$4} END {if (runs) \
		print "DOSBox-X: " runs " runs, " retried " retried after the emulator trap"}' \
		$(BUILD)/Testing/Temporary/LastTest.log
	$(MAKE) sanitize
	JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_SECONDS)

sanitize: $(SANITIZE_BUILD)/Makefile
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target $(HOST_SUITES)
	cd $(SANITIZE_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest -L host --output-on-failure -j $(JOBS)

$(SANITIZE_BUILD)/Makefile:
	scripts/setup.sh test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)"

bench:
	scripts/setup.sh bench
	$(MAKE) all windows web
	scripts/bench.sh $(BUILD) $(WINBUILD)

fuzz:
	scripts/setup.sh fuzz
	JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_SECONDS)

# Every release file and SHA256SUMS into $(BUILD)/release (scripts/dist.py),
# the browser page's zip among them.
# A release is made from a git checkout: its source tarball is the
# tagged commit (git archive). From a source tarball it stops at once.
dist:
	@test -e .git || { printf "%s\n" "make dist: the release is made from a git checkout (its" \
		"source tarball is the tagged commit), which this tree is not: make dist" \
		"in a clone of the repository" >&2; exit 1; }
	scripts/setup.sh dist
	$(MAKE) all windows web
	python3 scripts/dist.py $(BUILD) $(WINBUILD)

# The C++ sources as .clang-format has them (the .def tables, CMake's
# templates and the assembly are left as they are).
format:
	scripts/setup.sh format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(WINBUILD) $(SANITIZE_BUILD) build-fuzz
