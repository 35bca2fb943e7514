// `norvo check` without name lookups on a full configuration: 256 allowed ranges and a resource
// list at its size limit (130 services, 4096 bytes), each From port probed for real.
// The goal is under 100 ms for the whole check.

#include "check/ConfigCheck.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "service/FirstTimeSetup.h"
#include "settings/SheetSettings.h"
#include "store/ConfigStore.h"
#include "store/Groups.h"
#include "store/ResourceRecord.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Answers every question with its default button and declines every pick, so that the set-up code
// runs with nobody at the screen.
class SilentPresenter final : public platform::Presenter {
public:
    platform::Answer ShowMessage(std::string_view, std::string_view, platform::Buttons b, platform::Icon) override {
        return platform::DefaultAnswer(b);
    }
    bool ShowNotice(std::string_view, std::string_view, bool) override { return false; }
    bool PickFolder(std::string_view, std::string*) override { return false; }
    bool OpenAddress(std::string_view) override { return false; }
};

// Builds the whole configuration in a temp folder and takes it away again. The folder name carries
// the process id, so two runs at once do not share a store.
struct FullConfiguration {
    fs::path folder = fs::temp_directory_path() / ("norvo-bench-check-" + std::to_string(getpid()));
    std::unique_ptr<platform::Registry> registry;
    SilentPresenter presenter;

    FullConfiguration() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = (folder / "registry.db").string();
        setenv("NORVO_REGISTRY", path.c_str(), 1); // default folders beside the store
        std::string error;
        registry = platform::OpenSqliteRegistry(path, &error);
        if (!registry) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        // The settings and store helpers below are handed no registry, so the current one has to
        // be set before the first of them runs.
        platform::SetCurrentRegistry(registry.get());
        platform::ScopedPresenter quiet(presenter);
        {
            admin::SheetSettings settings;
            service::InstallConfiguration(settings.SetupPages());
        }
        admin::SheetSettings reopened; // creates the default folders

        // 66 proxies of 32 bytes and 64 bridges of 31 to a server on the local network: 4096 bytes.
        std::vector<store::ResourceRecord> records;
        for (int i = 0; i < 130; ++i) {
            // Odd i below 128 gives a bridge: 1, 3 and so on to 127 are 64 of them. The 64 even
            // numbers below 128, with 128 and 129, make the 66 proxies.
            bool bridge = i % 2 == 1 && i < 128;
            records.push_back({bridge ? 9 : 8, 40000 + i, bridge ? 23 : 1080, 120, 0,
                               bridge ? "10.0.0.250" : "Any allowed"});
        }
        // A wrong size is only reported; the benchmark still runs, but its figure is then not for
        // a list at the limit.
        if (store::EncodedResourceSize(records) != store::kMaxValueBytes)
            std::fprintf(stderr, "the resource list is not at its size limit\n");
        store::SilentConfigKey resources(platform::KEY_WRITE, store::kResourcesSuffix);
        auto bytes = store::EncodeResourceRecords(records);
        store::WriteConfigBinary(resources.Get(), "Resources", bytes);
        store::WriteConfigBinary(resources.Get(), "Default Group", bytes);
        std::vector<std::string_view> names{"Default Group"};
        std::vector<std::uint8_t> image;
        store::EncodeGroupNames(names, &image);
        store::WriteConfigBinary(resources.Get(), store::kGroupsValue, image);
        std::vector<store::AddressRange> ranges;
        for (std::uint32_t i = 0; i < 256; ++i)
            ranges.push_back({0x0A000000u | i << 8, 0x0A0000FFu | i << 8});
        store::SilentConfigKey security(platform::KEY_WRITE, store::kSecuritySuffix);
        store::WriteConfigBinary(security.Get(), "Default Group", store::EncodeAddressList(ranges));
    }
    ~FullConfiguration() {
        // The order matters: the current registry is cleared before the object goes, so that no
        // pointer to it is left dangling, and the files are removed only after the store has let
        // go of them.
        platform::SetCurrentRegistry(nullptr);
        registry.reset();
        fs::remove_all(folder);
    }
};

void BM_CheckWithoutLookups(benchmark::State& state) {
    // Static, because the library may call this function several times with different iteration
    // counts; the store is built once, outside the timed loop, and torn down at exit.
    static FullConfiguration configuration;
    check::CheckOptions options;
    options.network = false;
    std::size_t problems = 0;
    for (auto _ : state) {
        auto found = check::CheckConfiguration(options);
        problems = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["problems"] = static_cast<double>(problems);
    state.SetLabel("goal: under 100 ms");
}
BENCHMARK(BM_CheckWithoutLookups)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
