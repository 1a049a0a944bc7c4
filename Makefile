# Two commands do everything: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run solve test bench bench-suite package clean web serve-web

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/reckondo-plus

# The game's example problem on the command line.
solve: build
	$(BUILD)/reckondo-solve --target 952 25 50 75 100 3 6

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/reckondo-bench
	$(BUILD)/reckondo-reach-bench
	$(BUILD)/reckondo-rows $(BUILD)/reckondo-solve
	$(BUILD)/reckondo-count-rows $(BUILD)/reckondo-solve
	$(MAKE) --no-print-directory bench-suite

# Random problems across the input range, as whole processes: SEED and
# PER_SIZE choose the suite.
SEED ?= 1
PER_SIZE ?= 100
bench-suite: build
	$(BUILD)/reckondo-suite --seed $(SEED) --per-size $(PER_SIZE) --sizes 1-6 $(BUILD)/reckondo-solve
	$(BUILD)/reckondo-suite --seed $(SEED) --per-size $(PER_SIZE) --sizes 7-9 $(BUILD)/reckondo-solve

# The page: static files in $(BUILD)/web, served on this machine only.
WEB_PORT ?= 8000
web: configure
	@cmake --build $(BUILD) --target web -j $(JOBS)

serve-web: web
	@echo "Serving $(BUILD)/web on http://localhost:$(WEB_PORT)/"
	python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

# A Debian package of the programs and their desktop files.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
