/*
 * Checks the chat rules that work on plain values: action lines, the flood limit, the ignore list,
 * and finding callers and rooms by what was typed. Times are passed in as milliseconds, so no
 * clock is involved. The flood window and the ignore list keep state between calls, so in their
 * tests the order and number of calls are part of what is checked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/chat_rules.hpp"
#include "app/live_callers.hpp"
#include "app/rooms.hpp"

namespace {

using namespace app;

TEST(ChatRules, ActionLinesAreKnownOnlyFromTheirSender) {
    const struct {
        const char* sender;
        const char* text;
        std::optional<std::string> action;
    } cases[] = {
        {"Ann", "* Ann waves", "waves"},        {"Ann", "* Ann waves at * Bob", "waves at * Bob"},
        {"Ann", "* Bob waves", std::nullopt},  // another's name: ordinary text
        {"Ann", "* Annie waves", std::nullopt}, {"Ann", "* Ann ", std::nullopt},
        {"Ann", "Ann waves", std::nullopt},     {"", "*  waves", std::nullopt},
    };
    for (const auto& c : cases) {
        // The action is turned into a std::string so that both sides of the comparison have one
        // type. It is empty unless the sender's whole name follows "* " and some text follows the
        // name.
        const auto a = action_of(c.sender, c.text);
        EXPECT_EQ(a ? std::optional<std::string>(std::string(*a)) : std::nullopt, c.action) << c.text;
    }
    EXPECT_EQ(action_line("Ann", "waves"), "* Ann waves");
}

TEST(ChatRules, TheFloodWindowSlides) {
    // Two lines in 10 seconds. Lines at 0 and 1000 fill it; at 10000 the first is exactly 10 s old
    // and gives up its place, and the line at 1000 does the same at 11000.
    FloodWindow f{2, 10, {}};
    EXPECT_TRUE(f.admit(0));
    EXPECT_TRUE(f.admit(1000));
    EXPECT_FALSE(f.admit(9999)) << "a third line within 10 s";
    EXPECT_FALSE(f.admit(9999)) << "a refused line does not count, nor free a place";
    EXPECT_TRUE(f.admit(10000)) << "the first has left the window";
    EXPECT_FALSE(f.admit(10500));
    EXPECT_TRUE(f.admit(11000));
    // A default window sets no limit: a hundred lines in the same millisecond all pass.
    FloodWindow off{};
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.admit(0));
}

TEST(ChatRules, IgnoredSendersAndTheirNoticesAreCounted) {
    IgnoreList l;
    l.add("Bob");
    l.add("BOB");  // already there
    EXPECT_EQ(l.entries.size(), 1u);
    const struct {
        const char* sender;
        const char* text;
        bool hidden;
    } cases[] = {
        {"Bob", "hello", true},
        {"bob", "PRIVATE : psst", true},
        {"Automated System", "Bob has just entered CHAT Mode ... ", true},
        {"Automated System", "Bobby has just entered CHAT Mode ... ", false},
        {"Ann", "Bob is here", false},
        {"Bobby", "hello", false},
    };
    for (const auto& c : cases) EXPECT_EQ(l.hides(c.sender, c.text), c.hidden) << c.sender << ": " << c.text;
    // remove() returns how many lines were hidden, here the three marked true above. hides() does
    // the counting, so one more call for Bob in this test would change the number.
    EXPECT_EQ(l.remove("bOB"), 3);
    EXPECT_EQ(l.remove("Bob"), std::nullopt);
    EXPECT_FALSE(l.hides("Bob", "hello"));
}

TEST(ChatRules, AliasesMatchInAnyCaseAndByAUniqueBeginning) {
    auto caller = [](int node, const char* alias) {
        LiveCaller c;
        c.node = node;
        c.record.alias = alias;
        return c;
    };
    // "Am" begins both other aliases. Typing "am" must still find node 4, because a full match
    // comes before beginnings, while "a" fits all three and is ambiguous.
    const std::vector<LiveCaller> callers{caller(2, "Amazing Grace"), caller(3, "Amber"), caller(4, "Am")};
    const struct {
        const char* typed;
        int node;  // 0: none
        bool ambiguous;
    } cases[] = {
        {"amazing grace", 2, false}, {"AMAZ", 2, false}, {"amb", 3, false}, {"am", 4, false}, {"a", 0, true},
        {"Zed", 0, false},           {"  ", 0, false},
    };
    for (const auto& c : cases) {
        const AliasMatch m = match_alias(callers, c.typed);
        EXPECT_EQ(m.caller ? m.caller->node : 0, c.node) << c.typed;
        EXPECT_EQ(m.ambiguous, c.ambiguous) << c.typed;
    }
    const struct {
        const char* alias;
        bool unique;
        std::optional<std::string> why;
    } refusals[] = {
        {"", false, "An alias cannot be blank, please choose another."},
        {" \t ", false, "An alias cannot be blank, please choose another."},
        {"amber", false, std::nullopt},
        {"amber", true, "That alias is in use on node 3, please choose another."},
        {"Amb", true, std::nullopt},
    };
    for (const auto& r : refusals) EXPECT_EQ(alias_refusal(r.alias, r.unique, callers), r.why) << r.alias;
}

TEST(ChatRules, RoomsByNumberNameOrUniqueBeginning) {
    // Rooms are typed from 1 but returned as an index from 0, so "3" gives 2. "g" begins both
    // Games and Gossip and gives -1, as an unknown room does.
    const std::vector<std::string> rooms{"Lobby", "Games", "Gossip"};
    const struct {
        const char* typed;
        int room;
    } cases[] = {
        {"1", 0}, {"3", 2}, {"0", -1}, {"4", -1}, {"games", 1}, {"GOS", 2}, {"g", -1}, {"Attic", -1}, {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(room_named(rooms, c.typed), c.room) << c.typed;
}

}  // namespace
