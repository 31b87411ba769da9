// The restriction profile logic against a scripted system, the rate arithmetic and the
// processor-name rule.

#include "diagnostic_core/system_info.h"
#include "diagnostic_core/test_profile.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using diagnostic::Json;

// A system whose affinity, processor count and cap answers the test chooses.
class ScriptedSystem : public diagnostic::ProfileSystem {
public:
    // Serves as the starting affinity and, after an obeyed set, as what the next reading returns.
    std::vector<int> affinity;
    // When false, a set call returns normally but changes nothing, which is how the read-back
    // check is put to the test.
    bool obeys_affinity = true;
    std::optional<int> logical;
    std::optional<platform::CpuRate> cap_answer; // default: what was asked for

    // Requests are recorded even when they are not obeyed, so an empty list proves that nothing
    // was asked for.
    std::vector<std::vector<int>> affinity_sets;
    std::vector<std::pair<int, int>> cap_requests; // (rate, logical processors)

    std::vector<int> process_affinity() override { return affinity; }
    void set_process_affinity(const std::vector<int>& processors) override {
        affinity_sets.push_back(processors);
        if (obeys_affinity) {
            affinity = processors;
        }
    }
    std::optional<int> logical_processor_count() override { return logical; }
    // Returns a cap that merely reports a rate: the scripted answer if there is one, else the
    // requested rate with the hard cap flags, which passes verification.
    std::unique_ptr<platform::CpuCap> apply_cpu_cap(int rate, int logical_processors) override {
        cap_requests.emplace_back(rate, logical_processors);
        return std::make_unique<platform::CpuCap>(cap_answer.value_or(platform::CpuRate{
            platform::CPU_RATE_HARD_CAP_FLAGS, static_cast<std::uint32_t>(rate)}));
    }
};

// Both ends are included: range(0, 7) gives eight processors. It is empty if from is above to.
std::vector<int> range(int from, int to) {
    std::vector<int> list;
    for (int i = from; i <= to; ++i) {
        list.push_back(i);
    }
    return list;
}

// Returns the message so that tests can compare its exact words; the marker at the end makes an
// unexpected success fail the comparison too.
std::string failure_of(const std::string& mode, ScriptedSystem& system) {
    try {
        diagnostic::apply_test_profile(mode, system);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// The expected key lists are not in alphabetical order, so comparing with them also demands that
// Json iterates in insertion order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The rate is fraction / logical * 10000, rounded: 0.25 of 6 gives 416.67, so 417. Exact halves do
// not go up here: 0.25 of 8 gives 312.5 and must yield 312, and 0.1 of 16 gives 62.5 and must
// yield 62.
TEST(CpuRate, MatchesTheRateTable) {
    struct Row {
        int logical;
        int quarter;
        int tenth;
    };
    const Row rows[] = {{1, 2500, 1000}, {2, 1250, 500}, {4, 625, 250}, {6, 417, 167},
                        {8, 312, 125},   {12, 208, 83},  {16, 156, 62}, {24, 104, 42},
                        {32, 78, 31},    {64, 39, 16}};
    for (const Row& row : rows) {
        EXPECT_EQ(diagnostic::cpu_rate_for(0.25, row.logical), row.quarter) << row.logical;
        EXPECT_EQ(diagnostic::cpu_rate_for(0.1, row.logical), row.tenth) << row.logical;
    }
    // One half or less still sets the smallest rate.
    EXPECT_EQ(diagnostic::cpu_rate_for(0.1, 2000), 1);
    // 0.1 / 4000 * 10000 is 0.25, which would round to 0; the lower bound of 1 steps in.
    EXPECT_EQ(diagnostic::cpu_rate_for(0.1, 4000), 1);
    EXPECT_EQ(diagnostic::cpu_rate_for(0.25, 5000), 1);
    EXPECT_EQ(diagnostic::cpu_rate_for(0.1, 1333), 1); // 0.75 rounds up to 1 by itself
}

TEST(TestProfile, NormalReadsTheAffinityAndChangesNothing) {
    ScriptedSystem system;
    system.affinity = {0, 1, 2, 3};
    const auto applied = diagnostic::apply_test_profile("normal", system);
    // Comparing the whole dump also fixes the key order and shows that an uncapped profile has no
    // cpu_rate or other cap keys, not even as null.
    EXPECT_EQ(applied.profile.to_json().dump(),
              R"({"mode":"normal","original_affinity":[0,1,2,3],"affinity":[0,1,2,3]})");
    EXPECT_EQ(applied.cap, nullptr);
    EXPECT_TRUE(system.affinity_sets.empty());
}

TEST(TestProfile, UnknownModesFailBeforeAnythingChanges) {
    // The names must match exactly: other case, a trailing blank or a shortened name is refused
    // and not corrected. An empty mode does not mean "normal".
    for (const char* mode : {"Single_core", "QUARTER_CORE", "Normal", "", "normal ", "tenth"}) {
        ScriptedSystem system;
        system.affinity = {0, 1};
        EXPECT_EQ(failure_of(mode, system), "Unknown calibration test profile") << mode;
        EXPECT_TRUE(system.affinity_sets.empty()) << mode;
        EXPECT_TRUE(system.cap_requests.empty()) << mode;
    }
}

TEST(TestProfile, SingleCoreKeepsTheLastProcessorOfTheInitialList) {
    struct Case {
        std::vector<int> initial;
        int chosen;
    };
    for (const Case& c : {Case{range(0, 7), 7}, Case{{2, 5}, 5}, Case{{3}, 3}}) {
        ScriptedSystem system;
        system.affinity = c.initial;
        // system.logical stays unset here, so this mode must work without a processor count.
        const auto applied = diagnostic::apply_test_profile("single_core", system);
        EXPECT_EQ(keys_of(applied.profile.to_json()),
                  (std::vector<std::string>{"mode", "original_affinity", "affinity"}));
        EXPECT_EQ(applied.profile.to_json()["original_affinity"], Json(c.initial));
        EXPECT_EQ(applied.profile.to_json()["affinity"], Json(std::vector<int>{c.chosen}));
        // Exactly one set call with one processor; widening the affinity first or setting it twice
        // would show up here.
        EXPECT_EQ(system.affinity_sets, (std::vector<std::vector<int>>{{c.chosen}}));
        EXPECT_EQ(applied.cap, nullptr);
    }
}

// The set call reports no error, yet reading back gives {0, 1} where {1} was wanted. The affinity
// has to be verified before the cap is applied, so no cap request may have been made.
TEST(TestProfile, UnverifiedAffinityFails) {
    ScriptedSystem system;
    system.affinity = {0, 1};
    system.obeys_affinity = false;
    EXPECT_EQ(failure_of("quarter_core", system), "Could not verify single-core restriction");
    EXPECT_TRUE(system.cap_requests.empty());
}

TEST(TestProfile, CappedModesRecordRateAndCountInOrder) {
    struct Case {
        const char* mode;
        std::optional<int> logical;
        std::vector<int> initial;
        int rate;
        int used_logical;
        double fraction;
    };
    // Worked rates: 0.25 / 8 is 312.5 ten-thousandths, kept as 312; with the length 3 standing in,
    // 0.25 / 3 gives 833. In the last case the two allowed processors would give 1250, but the
    // eight of the computer count, so 312.
    const Case cases[] = {
        {"quarter_core", 8, range(0, 7), 312, 8, 0.25},
        {"tenth_core", 16, range(0, 15), 62, 16, 0.1},
        {"tenth_core", 24, range(0, 23), 42, 24, 0.1},
        // The logical count is absent or zero: the initial list's length stands in.
        {"quarter_core", std::nullopt, {1, 4, 6}, 833, 3, 0.25},
        {"tenth_core", 0, {0, 1}, 500, 2, 0.1},
        // The rate is a share of the whole computer, not of the processors allowed.
        {"quarter_core", 8, {6, 7}, 312, 8, 0.25},
    };
    for (const Case& c : cases) {
        ScriptedSystem system;
        system.affinity = c.initial;
        system.logical = c.logical;
        const auto applied = diagnostic::apply_test_profile(c.mode, system);
        const Json& p = applied.profile.to_json();
        EXPECT_EQ(keys_of(p), (std::vector<std::string>{
                                  "mode", "original_affinity", "affinity", "cpu_rate",
                                  "cpu_rate_flags", "logical_processors", "target_core_fraction"}));
        EXPECT_EQ(p["mode"], c.mode);
        EXPECT_EQ(p["affinity"], Json(std::vector<int>{c.initial.back()}));
        EXPECT_EQ(p["cpu_rate"], c.rate);
        EXPECT_EQ(p["cpu_rate_flags"], 5);
        EXPECT_EQ(p["logical_processors"], c.used_logical);
        // Json compares 312 and 312.0 as equal, so the number types need checks of their own to
        // keep the written form stable.
        EXPECT_TRUE(p["cpu_rate"].is_number_integer());
        EXPECT_TRUE(p["target_core_fraction"].is_number_float());
        EXPECT_EQ(p["target_core_fraction"].get<double>(), c.fraction);
        // The count passed to the cap must be the one the rate was computed from; with any other
        // count the same rate would mean a different share of a processor.
        EXPECT_EQ(system.cap_requests,
                  (std::vector<std::pair<int, int>>{{c.rate, c.used_logical}}));
        ASSERT_NE(applied.cap, nullptr);
    }
}

TEST(TestProfile, CapReadBackMustMatchWhatWasSet) {
    // The request is rate 1250 with flags 5, from 0.25 of 2 processors. The answers are wrong in
    // the flags alone, in the rate by one, and in both, so neither field may be skipped or
    // compared with a tolerance.
    for (const platform::CpuRate answer :
         {platform::CpuRate{1, 1250}, platform::CpuRate{5, 1249}, platform::CpuRate{0, 0}}) {
        ScriptedSystem system;
        system.affinity = {0, 1};
        system.logical = 2;
        system.cap_answer = answer;
        EXPECT_EQ(failure_of("quarter_core", system), "CPU cap verification failed");
    }
}

TEST(TestProfile, FacilityFailuresPassUnchanged) {
    // The override is private, but the profile code calls it through the ProfileSystem base, where
    // access is decided. It throws before anything is recorded.
    class Failing : public ScriptedSystem {
        void set_process_affinity(const std::vector<int>&) override {
            throw std::runtime_error("Could not set the processor affinity: Invalid argument");
        }
    } system;
    system.affinity = {0, 1};
    EXPECT_EQ(failure_of("single_core", system),
              "Could not set the processor affinity: Invalid argument");
}

// A registry value that is present wins even when trimming leaves nothing of it. The
// identification text is used untrimmed when the registry value is absent, and the fixed words
// when that text is empty as well.
TEST(CpuModel, RegistryNameWinsTrimmedElseIdentificationAsIs) {
    struct Case {
        std::optional<std::string> registry;
        std::string identification;
        std::string model;
    };
    const Case cases[] = {
        {"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz   ", "ignored",
         "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz"},
        {"  \t ", "AMD Ryzen 7", ""}, // nothing left of it, and still it wins
        {std::nullopt, "  AMD Ryzen 7 5800X ", "  AMD Ryzen 7 5800X "},
        {std::nullopt, "", "Unknown processor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diagnostic::cpu_model_from(c.registry, c.identification), c.model);
    }
}

} // namespace
