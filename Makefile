# TAVLO: `make run` sets up and opens the app; `make test` sets up and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup web configure build run test test-host test-unit test-e2e bench clean

all: build

setup:
	@bash scripts/setup.sh

# The front end is rebuilt only when one of its sources changed since the last build.
WEB_SOURCES := $(shell find web -path web/dist -prune -o -type f -print) package.json package-lock.json \
	vite.config.ts tsconfig.json
web/dist/index.html: $(WEB_SOURCES)
	npm run build --silent
	@touch $@

web: setup web/dist/index.html

configure: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what it runs: the executable, not the tests or the benchmarks.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target tavlo
	./$(BUILD)/tavlo

test: build
	$(MAKE) --no-print-directory test-host test-unit test-e2e

test-host:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-unit:
	npm run test:unit --silent

test-e2e:
	npm run test:e2e --silent

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) web/dist

# Installing: PREFIX (default /usr/local) and DESTDIR as usual; `make install PREFIX=~/.local` needs no root.
PREFIX ?= /usr/local
APP_ID := io.tavlo.Tavlo
ICON_SIZES := 16 24 32 48 64 128 256 512
INSTALLED = bin/tavlo share/applications/$(APP_ID).desktop share/metainfo/$(APP_ID).metainfo.xml \
	share/icons/hicolor/scalable/apps/$(APP_ID).svg $(foreach s,$(ICON_SIZES),share/icons/hicolor/$(s)x$(s)/apps/$(APP_ID).png)
.PHONY: install uninstall package

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly the files `make install` puts under the same PREFIX and DESTDIR.
uninstall:
	cd "$(DESTDIR)$(PREFIX)" && rm -f $(INSTALLED)

package: build
	cd $(BUILD) && cpack -G DEB
