# The two commands: `make demo` builds both programs and shows one run in
# the emulator; `make test` runs every test. Both install what they need.
BUILD ?= build
# The host tools built for Windows (MinGW-w64), tested under Wine.
WINBUILD ?= $(BUILD)-win
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all windows demo test bench fuzz dist setup clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	scripts/setup.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

windows: $(WINBUILD)/Makefile
	cmake --build $(WINBUILD) -j $(JOBS)

# Optimised for size and without debug information: it builds in about
# half the time, and the release strips the program anyway.
$(WINBUILD)/Makefile:
	scripts/setup.sh windows
	cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=MinSizeRel

demo:
	scripts/setup.sh
	$(MAKE) all
	python3 scripts/demo.py $(BUILD)

test:
	scripts/setup.sh test
	$(MAKE) all windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(WINBUILD) && ctest --output-on-failure -j $(JOBS)
	@awk '/^DOSBox-X: [0-9]+ runs, [0-9]+ retried/ {runs += $$2; retried += $$4} END {if (runs) \
		print "DOSBox-X: " runs " runs, " retried " retried after the emulator trap"}' \
		$(BUILD)/Testing/Temporary/LastTest.log
	scripts/fuzz.sh $(FUZZ_SECONDS)

bench:
	scripts/setup.sh bench
	$(MAKE) all
	scripts/bench.sh $(BUILD)

fuzz:
	scripts/setup.sh fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)

dist:
	scripts/setup.sh windows
	$(MAKE) all windows
	python3 scripts/dist.py $(BUILD)
	python3 scripts/dist.py --windows $(WINBUILD)

clean:
	rm -rf $(BUILD) $(WINBUILD) build-fuzz
