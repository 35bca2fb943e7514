/*
 * Checks how machine names become processor names, how WiseGetCPU puts such a name into a script
 * variable, and which messages stopping or restarting the service shows. Scoped objects put fakes
 * in place of the processor, clock, service manager and system information, and each fake is
 * declared before its scoped object so that it outlives it. The service calls return the same
 * number on success and failure, so those tests look at the messages and the recorded actions.
 */
#include "access/ServiceExports.h"

#include "access/ProcessorType.h"
#include "tests/access/AccessTest.h"
#include "tests/service/Fakes.h"

#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using namespace service_test;

namespace {

// Reports a chosen processor number, so the results do not depend on the machine running the
// tests.
class FixedProcessor : public ProcessorInfo {
public:
    explicit FixedProcessor(std::uint32_t type) : m_type(type) {}
    std::uint32_t ProcessorType() override { return m_type; }

private:
    std::uint32_t m_type;
};

TEST(HlpProcessor, TypesAndNames) {
    // Several machines share a number: i586, i686 and x86_64 all give 586 and so "PENTIUM". A
    // machine without a number gives 0, whose name is empty.
    const struct {
        const char* machine;
        std::uint32_t type;
        const char* name;
    } cases[] = {{"i386", 386, "I386"},     {"i486", 486, "I486"},      {"i586", 586, "PENTIUM"},
                 {"i686", 586, "PENTIUM"},  {"x86_64", 586, "PENTIUM"}, {"mips", 4000, "R4000"},
                 {"alpha", 21064, "ALPHA"}, {"aarch64", 0, ""},         {"riscv64", 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessorTypeForMachine(c.machine), c.type) << c.machine;
        EXPECT_EQ(ProcessorName(c.type), c.name) << c.machine;
    }
    // A number other than 0 can lack a name too; a later test uses 8664 for that.
    EXPECT_EQ(ProcessorName(8664), "");
}

TEST(HlpProcessor, GetCpuSetsTheVariableNamedByTheParameter) {
    FixedProcessor pentium(586);
    ScopedProcessorInfo scoped(pentium);
    TestBlock b{{"OTHER", "x"}};
    b.Get()->parameter = "PROCESSOR";
    EXPECT_EQ(WiseGetCPU(b.Get()), 0);
    // The new variable is added after the one already there.
    EXPECT_EQ(b.Keywords(), (std::vector<std::string>{"OTHER", "PROCESSOR"}));
    EXPECT_EQ(b.Value("PROCESSOR"), "PENTIUM");

    // Percent signs in the parameter are kept: the name carries them twice.
    TestBlock percent;
    percent.Get()->parameter = "%CPU%";
    WiseGetCPU(percent.Get());
    // The name is stored with a percent sign on each side, added without looking at what the
    // parameter holds: "%CPU%" becomes "%%CPU%%".
    EXPECT_EQ(percent.NameAt(0), "%%CPU%%");
}

TEST(HlpProcessor, GetCpuSetsNothingWithoutAParameterOrAName) {
    FixedProcessor unknown(8664);
    ScopedProcessorInfo scoped(unknown);
    TestBlock b;
    b.Get()->parameter = "PROCESSOR";
    WiseGetCPU(b.Get());
    EXPECT_EQ(b.Count(), 0u);

    FixedProcessor alpha(21064);
    // Takes over from the scoped object above, which is still alive. The processor now has a name,
    // so only the parameter can keep the variable from being set.
    ScopedProcessorInfo scopedAlpha(alpha);
    TestBlock none;
    WiseGetCPU(none.Get());
    EXPECT_EQ(none.Count(), 0u);
    // This keyword has 30 characters, one more than the limit, and is dropped as a whole, not cut.
    none.Get()->parameter = "A_KEYWORD_LONGER_THAN_29_CHARS";
    WiseGetCPU(none.Get());
    EXPECT_EQ(none.Count(), 0u);
}

/// The Windows NT service paths against a scripted service manager.
class HlpServiceExports : public AccessTest {
protected:
    // The order of these members matters: the manager is built on the clock, and the scoped
    // objects refer to the fakes above them.
    FakeClock m_clock;
    FakeServiceManager m_manager{m_clock};
    FakeSystemInfo m_nt{platform::VER_PLATFORM_WIN32_NT};
    platform::ScopedClock m_scopedClock{m_clock};
    platform::ScopedServiceManager m_scopedManager{m_manager};
    platform::ScopedSystemInfo m_scopedNt{m_nt};

    std::vector<platform::Icon> Icons() const {
        std::vector<platform::Icon> out;
        for (const auto& m : m_presenter.messages)
            out.push_back(m.icon);
        return out;
    }
};

TEST_F(HlpServiceExports, RestartStopsAndStartsARunningOrPausedServiceWithoutAMessage) {
    for (platform::DWORD initial : {platform::SERVICE_RUNNING, platform::SERVICE_PAUSED}) {
        // Each starting state gets its own clock and manager, so recorded actions do not carry
        // over from the first round to the second.
        FakeClock clock;
        FakeServiceManager manager(clock);
        platform::ScopedClock scopedClock(clock);
        platform::ScopedServiceManager scopedManager(manager);
        manager.status = FakeServiceManager::Status(initial);
        // Stopped at once after the stop; running one wait after the start.
        manager.afterAction = {FakeServiceManager::Status(platform::SERVICE_STOPPED),
                               FakeServiceManager::Status(platform::SERVICE_RUNNING)};
        EXPECT_EQ(RestartService(), 1);
        // Control 1 is SERVICE_CONTROL_STOP. It is sent to a paused service as well, and the start
        // comes only after it.
        EXPECT_EQ(manager.actions, (std::vector<std::string>{"control 1", "start"})) << initial;
        EXPECT_TRUE(m_presenter.messages.empty()) << initial;
        EXPECT_EQ(manager.misuse, 0);
        EXPECT_TRUE(manager.open.empty());
    }
}

TEST_F(HlpServiceExports, StoppingAStoppedServiceShowsNothing) {
    m_manager.status = FakeServiceManager::Status(platform::SERVICE_STOPPED);
    m_manager.actionSucceeds = false; // the manager refuses to stop what is not running
    // The refusal does not count as a failure, because the service is already in the wanted state.
    EXPECT_EQ(StopService(), 1);
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(HlpServiceExports, AServiceThatIsNotInstalledShowsBothMessages) {
    m_manager.installed = false;
    // The result is 1 although both steps fail, and the start is tried even after the stop has
    // failed.
    EXPECT_EQ(RestartService(), 1);
    EXPECT_EQ(m_presenter.Texts(),
              (std::vector<std::string>{"Could not stop the service", "Could not start the service"}));
    for (const auto& m : m_presenter.messages) {
        EXPECT_EQ(m.title, "Norvo Tamble");
        EXPECT_EQ(m.icon, platform::Icon::Error);
        EXPECT_EQ(m.buttons, platform::Buttons::Ok);
    }
    // Without this, the two messages of the restart would be counted again below.
    m_presenter.messages.clear();
    EXPECT_EQ(StopService(), 1);
    EXPECT_EQ(m_presenter.Texts(), (std::vector<std::string>{"Could not stop the service"}));
}

TEST_F(HlpServiceExports, TheScriptExportsReturnZeroAndIgnoreTheirBlock) {
    m_manager.installed = false;
    // A null block is accepted, and the result is 0 where RestartService and StopService return 1.
    EXPECT_EQ(WiseRestartService(nullptr), 0);
    EXPECT_EQ(WiseStopService(nullptr), 0);
    // Two messages come from the restart and one from the stop, so the failures are still shown to
    // the user.
    EXPECT_EQ(m_presenter.messages.size(), 3u);
}

} // namespace
