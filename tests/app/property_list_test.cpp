/*
 * Checks the doubly linked chain of keyed entries as properties are added, found, replaced,
 * removed and destroyed. The fixture starts each test with a head of key 0 and four page entries
 * that point into the fixture itself, while stream facts are heap values freed through a release
 * action. That action, LogRelease, writes to a log shared by the tests and cleared in SetUp, so
 * tests can see which values were released and in what order. ChainKeys returns the keys from head
 * to tail and checks the back links on the way.
 */
#include "app/property_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace coupilo::app {
namespace {

// Records every release action, so tests can check order and count.
struct ReleaseLog {
    // A release action is a plain function and is handed nothing that belongs to the test, so the
    // log has to be reachable statically.
    static std::vector<std::int32_t>& Keys() {
        static std::vector<std::int32_t> keys;
        return keys;
    }
};

// Logs first, then passes the call on so that the value is still freed.
void LogRelease(PropertyEntry* entry, void* value, std::int32_t key, const char* name) {
    ReleaseLog::Keys().push_back(key);
    ReleaseStreamProperty(entry, value, key, name);
}

std::vector<std::int32_t> ChainKeys(PropertyList* list) {
    std::vector<std::int32_t> keys;
    const PropertyEntry* previous = nullptr;
    for (PropertyEntry* entry = list; entry != nullptr; entry = entry->next) {
        // Starting from null also requires the head to have no predecessor. The walk goes on after
        // a mismatch, so the keys are still returned for comparison.
        EXPECT_EQ(entry->prev, previous) << "broken back link at key " << entry->key;
        previous = entry;
        keys.push_back(entry->key);
    }
    return keys;
}

class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseLog::Keys().clear();
        list = CreatePropertyList(nullptr, nullptr, 0, nullptr);
        ASSERT_NE(list, nullptr);
        // Keys 4 to 7 map to pages[0] to pages[3], so key 5 finds pages[1]. The release action is
        // null because these ints belong to the fixture and must not be freed.
        for (std::int32_t key = KEY_SPLIT_PAGE; key <= KEY_ABOUT_PAGE; ++key) {
            ASSERT_EQ(AddProperty(list, &pages[key - KEY_SPLIT_PAGE], nullptr, key,
                                  PropertyEntryName(key)),
                      1);
        }
    }
    // DestroyPropertyList accepts null, which a test relies on after destroying the list itself.
    void TearDown() override { DestroyPropertyList(list); }

    // Stores the three stream facts as a successful analysis does: 2, 1, 3.
    void StoreStream(StreamValue kbps, StreamValue index, StreamValue first) {
        for (auto [key, value] : {std::pair{KEY_BIT_RATE_INDEX, index}, std::pair{KEY_BIT_RATE, kbps},
                                  std::pair{KEY_FIRST_FRAME, first}}) {
            // AddProperty refuses a key already present, so an old value has to be removed, and
            // thereby released, before the new one goes in.
            if (FindProperty(list, key) != nullptr) {
                RemoveProperty(list, key);
            }
            ASSERT_EQ(AddProperty(list, new StreamValue(value), LogRelease, key, PropertyEntryName(key)), 1);
        }
    }

    PropertyList* list = nullptr;
    int pages[4] = {};
};

TEST_F(PropertyListTest, StartUpChainReadsHeadThenThePages) {
    EXPECT_EQ(ChainKeys(list), (std::vector<std::int32_t>{0, 4, 5, 6, 7}));
    EXPECT_EQ(FindProperty(list, KEY_JOIN_PAGE), &pages[1]);
    // Two steps from the head: past key 4 to key 5.
    EXPECT_EQ(std::string(list->next->next->name), "Mêler Apercu");
}

TEST_F(PropertyListTest, RefusesKeyZeroAndPresentKeysWithoutTouchingThem) {
    int other = 0;
    EXPECT_EQ(AddProperty(list, &other, nullptr, 0, "x"), 0);
    EXPECT_EQ(AddProperty(list, &other, nullptr, KEY_HELP_PAGE, "x"), 0);
    // Key 9 is free and not zero, so only the null list can be the reason for this refusal.
    EXPECT_EQ(AddProperty(nullptr, &other, nullptr, 9, "x"), 0);
    EXPECT_EQ(FindProperty(list, KEY_HELP_PAGE), &pages[2]);
    EXPECT_EQ(ChainKeys(list), (std::vector<std::int32_t>{0, 4, 5, 6, 7}));
}

struct RemoveCase {
    std::int32_t key;
    int result;
    std::vector<std::int32_t> chain;
    friend void PrintTo(const RemoveCase& c, std::ostream* os) { *os << "key " << c.key; }
};
// The parameter comes from WithParamInterface because PropertyListTest already derives from Test;
// TestWithParam would bring in a second Test base.
class PropertyListRemove : public PropertyListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(PropertyListRemove, UnlinksOnlyAnEntryAfterTheHead) {
    EXPECT_EQ(RemoveProperty(list, GetParam().key), GetParam().result);
    EXPECT_EQ(ChainKeys(list), GetParam().chain);
}
INSTANTIATE_TEST_SUITE_P(
    PropertyList, PropertyListRemove,
    ::testing::Values(RemoveCase{0, 0, {0, 4, 5, 6, 7}},   // the head stays
                      RemoveCase{42, 0, {0, 4, 5, 6, 7}},  // absent key
                      RemoveCase{7, 1, {0, 4, 5, 6}},      // the tail: 6 has no next
                      RemoveCase{5, 1, {0, 4, 6, 7}}));    // the middle: neighbours linked

TEST_F(PropertyListTest, ReAddedKeyGoesToTheTail) {
    ASSERT_EQ(RemoveProperty(list, KEY_SPLIT_PAGE), 1);
    ASSERT_EQ(AddProperty(list, &pages[0], nullptr, KEY_SPLIT_PAGE, "Scier Apercu"), 1);
    // Adding always appends, so key 4 does not get its old place before 5 back.
    EXPECT_EQ(ChainKeys(list), (std::vector<std::int32_t>{0, 5, 6, 7, 4}));
}

TEST_F(PropertyListTest, FindOfKeyZeroOrAbsentKeyIsNull) {
    // The head does carry key 0, yet a search never returns it.
    EXPECT_EQ(FindProperty(list, 0), nullptr);
    EXPECT_EQ(FindProperty(list, 99), nullptr);
}

TEST_F(PropertyListTest, ReplacingStreamFactsFreesEachOldValueOnce) {
    StoreStream(128, 9, 0);
    StoreStream(320, 14, 417);
    // The first store had nothing to replace and logged nothing. These three are its values,
    // released by the second store, whose own values are still in the list.
    EXPECT_EQ(ReleaseLog::Keys(), (std::vector<std::int32_t>{2, 1, 3}));
    EXPECT_EQ(ChainKeys(list), (std::vector<std::int32_t>{0, 4, 5, 6, 7, 2, 1, 3}));
    EXPECT_EQ(*static_cast<StreamValue*>(FindProperty(list, KEY_FIRST_FRAME)), 417);
}

TEST_F(PropertyListTest, DestroyReleasesStreamFactsInChainOrder) {
    StoreStream(128, 9, 0);
    DestroyPropertyList(list);
    // Keeps TearDown from destroying the same list a second time.
    list = nullptr;
    EXPECT_EQ(ReleaseLog::Keys(), (std::vector<std::int32_t>{2, 1, 3}));
}

struct NameCase {
    const char* given;
    std::string stored;
    friend void PrintTo(const NameCase& c, std::ostream* os) {
        *os << '"' << (c.given ? c.given : "(null)") << '"';
    }
};
class PropertyListName : public PropertyListTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PropertyListName, StoresAtMostNineteenCharacters) {
    ASSERT_EQ(AddProperty(list, nullptr, nullptr, 20, GetParam().given), 1);
    // Five steps from the head pass keys 4, 5, 6 and 7 and reach the new entry, key 20, at the
    // tail.
    EXPECT_EQ(std::string(list->next->next->next->next->next->name), GetParam().stored);
}
// The last two names sit on the limit: 19 characters are kept whole, and the one of 20 loses its
// final "!". A null name is stored as an empty one.
INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListName,
                         ::testing::Values(NameCase{nullptr, ""}, NameCase{"", ""},
                                           NameCase{"nineteen-characters", "nineteen-characters"},
                                           NameCase{"twenty---characters!", "twenty---characters"}));

TEST(ReleaseStreamPropertyTest, IgnoresKeysOutsideTheStreamFacts) {
    int page = 0;
    ReleaseStreamProperty(nullptr, &page, KEY_SPLIT_PAGE, "Scier Apercu");  // must not free
    ReleaseStreamProperty(nullptr, new StreamValue(1), KEY_FIRST_FRAME, "First Frame");
    DestroyPropertyList(nullptr);
}

}  // namespace
}  // namespace coupilo::app
