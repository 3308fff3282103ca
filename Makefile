# The two commands: `make demo` builds both programs and shows one run in
# the emulator; `make test` runs every test. Both install what they need.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all demo test bench fuzz dist setup clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	scripts/setup.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

demo:
	scripts/setup.sh
	$(MAKE) all
	python3 scripts/demo.py $(BUILD)

test:
	scripts/setup.sh test
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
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
	scripts/setup.sh
	$(MAKE) all
	python3 scripts/dist.py $(BUILD)

clean:
	rm -rf $(BUILD) build-fuzz
