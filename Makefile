# Brivanel: `make run` runs the sample application, `make test` the whole suite.
# Both set up the machine, configure and build incrementally first.

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
RELEASE_BUILD ?= build-release
CMAKE_FLAGS ?=
# Development and test builds carry the test-hook module; a release build
# never does.
DEV_FLAGS = -DBRIVANEL_TEST_HOOKS=ON

.PHONY: all setup configure build run test unit-asan bench clang fuzz-smoke release clean

all: build

setup:
	@scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt | setup
	cmake -S . -B $(BUILD) -G Ninja $(DEV_FLAGS) $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	ninja -C $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/brivanel examples/hello

# The whole suite: everything through ctest, then the unit tests once more
# under the address and undefined-behaviour sanitizers.
test: build unit-asan-build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300
	cd $(ASAN_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600 -L 'unit|renderer'
	$(MAKE) fuzz-smoke
	$(MAKE) release

$(ASAN_BUILD)/build.ninja: CMakeLists.txt | setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DBRIVANEL_SANITIZE=address,undefined -DBRIVANEL_UNIT_ONLY=ON $(DEV_FLAGS) $(CMAKE_FLAGS)

unit-asan-build: setup $(ASAN_BUILD)/build.ninja
	ninja -C $(ASAN_BUILD) -j $(JOBS)

unit-asan: unit-asan-build
	cd $(ASAN_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600 -L unit

# A clang build folder, for the fuzz targets.
$(CLANG_BUILD)/build.ninja: CMakeLists.txt | setup
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja \
	  -DBRIVANEL_BUILD_FUZZ=ON -DBRIVANEL_UNIT_ONLY=ON -DBRIVANEL_BUILD_TESTS=OFF $(CMAKE_FLAGS)

clang: setup $(CLANG_BUILD)/build.ninja
	ninja -C $(CLANG_BUILD) -j $(JOBS)

# The fuzz targets under the address and undefined-behaviour sanitizers, each
# run for a bounded time (FUZZ_SECONDS). Only the targets and what they link
# are built here.
$(FUZZ_BUILD)/build.ninja: CMakeLists.txt | setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRIVANEL_BUILD_FUZZ=ON -DBRIVANEL_UNIT_ONLY=ON -DBRIVANEL_BUILD_TESTS=OFF \
	  -DBRIVANEL_SANITIZE=address,undefined $(CMAKE_FLAGS)

fuzz-smoke: setup $(FUZZ_BUILD)/build.ninja
	ninja -C $(FUZZ_BUILD) -j $(JOBS) vesk_header_fuzzer ipc_frame_fuzzer \
	  clone_deserializer_fuzzer http_header_fuzzer url_loader_message_fuzzer \
	  http_response_fuzzer chunked_body_fuzzer proxy_rules_fuzzer http_cache_entry_fuzzer \
	  frame_message_fuzzer runtime_interfaces_fuzzer set_cookie_fuzzer download_filename_fuzzer \
	  image_decoder_fuzzer shell_link_fuzzer brivanel-vesk
	scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: configure
	cmake -S . -B $(BUILD) $(DEV_FLAGS) -DBRIVANEL_BUILD_BENCH=ON
	ninja -C $(BUILD) -j $(JOBS)
	./$(BUILD)/bench/brivanel_bench
	bench/archive_read $(BUILD)
	bench/startup $(BUILD)
	bench/utility_roundtrip $(BUILD)
	bench/image_codecs $(BUILD)
	bench/page_ipc_roundtrip $(BUILD)
	./$(BUILD)/bench/page_engine
	./$(BUILD)/bench/world_bridge
	bench/wakeup $(BUILD)
	bench/loop_turn $(BUILD)
	bench/data_pipe $(BUILD)
	bench/file_loader $(BUILD)
	bench/protocol_requests $(BUILD)
	bench/net_requests $(BUILD)
	bench/message_hooks $(BUILD)
	bench/page_loads $(BUILD)
	bench/renderer_frames $(BUILD)
	bench/offscreen $(BUILD)
	bench/preload_first_frame $(BUILD)
	bench/page_window $(BUILD)
	bench/window_memory $(BUILD)
	bench/net_fetch $(BUILD)
	bench/page_subresources $(BUILD)
	bench/cookies $(BUILD)
	bench/request_hooks $(BUILD)
	bench/downloads $(BUILD)
	bench/websocket $(BUILD)
	bench/navigation_events $(BUILD)
	bench/permission_requests $(BUILD)
	bench/device_chooser $(BUILD)
	bench/clipboard $(BUILD)
	bench/hotkey_latency $(BUILD)
	bench/menu_build $(BUILD)
	bench/screen_displays $(BUILD)
	bench/safe_storage $(BUILD)
	bench/web_storage $(BUILD)
	bench/page_crypto $(BUILD)
	bench/frame_timing $(BUILD)
	bench/indexed_db $(BUILD)
	bench/remote_debugging $(BUILD)
	bench/pdf_print $(BUILD)

# A release build: the executable and the tools, without the test hooks;
# then a check that the executable really has no test-hook module.
$(RELEASE_BUILD)/build.ninja: CMakeLists.txt | setup
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DBRIVANEL_TEST_HOOKS=OFF -DBRIVANEL_BUILD_TESTS=OFF $(CMAKE_FLAGS)

release: setup $(RELEASE_BUILD)/build.ninja
	cmake -S . -B $(RELEASE_BUILD) -DBRIVANEL_TEST_HOOKS=OFF
	ninja -C $(RELEASE_BUILD) -j $(JOBS) brivanel brivanel-vesk brivanel-fuses fixed_texts_json
	scripts/release-check $(RELEASE_BUILD)/brivanel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
