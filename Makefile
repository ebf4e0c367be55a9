# The README's two commands: `make demo` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)

.PHONY: deps demo test build-dev build-release clean

deps:
	@.ci/install-deps

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Many tests wait on child processes, peers and timers, so twice as many run as there are cores.
test: build-dev
	cd build/dev && ctest --output-on-failure -j $$(( $(JOBS) * 2 )) --timeout 600

demo: build-release
	@./examples/demo.sh build/release

clean:
	rm -rf build
