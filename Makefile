# Thin wrapper over the CMake presets.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: deps build run test asan-test clean

deps:
	./scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	./build/$(PRESET)/app/velodoc

test: build
	ctest --preset $(PRESET)

asan-test:
	$(MAKE) test PRESET=asan

clean:
	rm -rf build
