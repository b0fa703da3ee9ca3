// Node files are published whole and slots are taken exclusively; these
// run real writers against real readers in a scratch directory.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../temp_dir.hpp"
#include "platform/dir_watch.hpp"
#include "platform/files.hpp"
#include "platform/publish.hpp"
#include "platform/wait.hpp"

namespace {

// Checks, on real files, that publishing swaps in a whole file or claims a free name, that taking
// a file moves it aside, and that a directory watch wakes a wait. The publish helper carries a
// draft through creation, two writes and a close to one of two publishing calls, then discards it.
// This listing shows leftover drafts as well as published names, so the racing tests use it only
// after joining their threads. The watch is started and stopped by calls without a handle, so its
// test stops it before ending.
std::set<std::string> names_in(const TempDir& dir) {
    std::set<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) all.insert(e.path().filename().string());
    return all;
}

// Publishes `bytes` under `name` in two writes, the way a line-by-line
// writer would.
int publish(const std::string& name, const std::string& bytes, bool exclusive) {
    platform::TempFile t;
    if (int e = platform::temp_create(t, name)) return e;
    platform::temp_write(t, bytes.substr(0, bytes.size() / 2));
    platform::temp_write(t, bytes.substr(bytes.size() / 2));
    platform::temp_close(t);
    const int e = exclusive ? platform::temp_publish_new(t, name) : platform::temp_publish_replacing(t, name);
    // Needed after a refusal too: the draft outlives an EEXIST, and without this the racing
    // writers could leave one behind for each taken slot they try.
    platform::temp_discard(t);
    return e;
}

TEST(Publish, ReaderSeesTheOldFileOrTheNewOneNeverHalf) {
    TempDir dir;
    const std::string name = dir.file("Whoson.3");
    // Different letters and lengths, so a cut or mixed read equals neither; a file caught after
    // the first write of `a` would hold 1500 bytes.
    const std::string a(3000, 'a'), b(5000, 'b');
    // The name exists before the race starts, so a failed open in the loop counts as the file
    // going missing during a replacement.
    ASSERT_EQ(publish(name, a, false), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Even turns write `b` and odd ones `a`, so each replacement changes the content, starting
        // from the `a` already there.
        for (int i = 0; i < 400; ++i) publish(name, i % 2 ? a : b, false);
        done = true;
    });
    int reads = 0, torn = 0, missing = 0;
    // At least 100 reads, even if the writer finishes before the reader gets going.
    while (!done || reads < 100) {
        std::string got;
        const platform::ReadResult r = platform::read_file(name, got);
        if (r.open_error)
            ++missing;
        else if (got != a && got != b)
            ++torn;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"Whoson.3"});  // no temporary file left
}

TEST(Publish, ExclusiveNamesNeverGoToTwoWriters) {
    TempDir dir;
    constexpr int writers = 4, each = 150;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            int slot = 1;  // each writer walks on from its last slot, racing the others
            for (int i = 0; i < each; ++i) {
                // Unique text, such as 2:17 for writer 2's message 17, so an overwritten message
                // leaves the set of contents one short.
                const std::string bytes = std::to_string(w) + ":" + std::to_string(i);
                // The slot stays put after a success, so the next message meets its own file as
                // EEXIST and steps on; another error ends the search and counts as a failure.
                int e = 0;
                while ((e = publish(dir.file("Msg1." + std::to_string(slot)), bytes, true)) == EEXIST) ++slot;
                if (e) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    std::set<std::string> contents;
    for (const std::string& n : names_in(dir)) {
        std::string got;
        platform::read_file(dir.file(n), got);
        contents.insert(got);
    }
    EXPECT_EQ(names_in(dir).size(), std::size_t{writers * each});
    EXPECT_EQ(contents.size(), std::size_t{writers * each});  // every message once, none overwritten
}

TEST(Publish, TakenNameStaysWithItsOwnerAndTheDraftCanMoveOn) {
    TempDir dir;
    dir.write("Msg2.1", "first");
    platform::TempFile t;
    // A draft for a taken name can still be created: the name is claimed at publishing, not here.
    ASSERT_EQ(platform::temp_create(t, dir.file("Msg2.1")), 0);
    platform::temp_write(t, "second");
    platform::temp_close(t);
    EXPECT_EQ(platform::temp_publish_new(t, dir.file("Msg2.1")), EEXIST);
    EXPECT_EQ(platform::temp_publish_new(t, dir.file("Msg2.2")), 0);
    std::string one, two;
    platform::read_file(dir.file("Msg2.1"), one);
    platform::read_file(dir.file("Msg2.2"), two);
    EXPECT_EQ(one, "first");
    EXPECT_EQ(two, "second");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"Msg2.1", "Msg2.2"}));
}

TEST(Publish, TakeMovesTheFileAsideOnce) {
    TempDir dir;
    dir.write("Msg2.1", "hello");
    std::string taken;
    ASSERT_EQ(platform::take_file(dir.file("Msg2.1"), taken), 0);
    EXPECT_FALSE(dir.has("Msg2.1"));
    std::string got;
    platform::read_file(taken, got);
    EXPECT_EQ(got, "hello");
    std::string again;
    EXPECT_EQ(platform::take_file(dir.file("Msg2.1"), again), ENOENT);
    EXPECT_EQ(platform::remove_exact(taken), 0);
    EXPECT_TRUE(names_in(dir).empty());
}

TEST(Publish, DraftInAMissingDirectoryFails) {
    TempDir dir;
    platform::TempFile t;
    EXPECT_EQ(platform::temp_create(t, dir.file("nowhere/Msg1.1")), ENOENT);
}

TEST(DirWatch, NewNameWakesTheWaitUntilDrained) {
    TempDir dir;
    TempDir elsewhere;
    ASSERT_EQ(platform::dir_watch_start(dir.prefix(), "Msg1."), 0);
    // A limit of 0 polls, so the checks that expect no event cost no waiting time.
    EXPECT_FALSE(platform::wait_for_activity(0));
    elsewhere.write("Msg1.1", "not watched");
    EXPECT_FALSE(platform::wait_for_activity(0));
    ASSERT_EQ(publish(dir.file("Msg2.1"), "x\r\ny\r\nz\r\n", true), 0);  // another node's slot
    dir.write("Whoson.1", "a\r\n\r\n0\r\n");
    EXPECT_FALSE(platform::wait_for_activity(0));
    dir.write("MSG1.7", "any letter case");
    EXPECT_TRUE(platform::wait_for_activity(10'000));
    ASSERT_EQ(publish(dir.file("Msg1.1"), "x\r\ny\r\nz\r\n", true), 0);
    EXPECT_TRUE(platform::wait_for_activity(10'000));
    EXPECT_FALSE(platform::wait_for_activity(0));  // the drain consumed the events
    platform::dir_watch_stop();
    dir.write("Msg1.2", "after the watch");
    EXPECT_FALSE(platform::wait_for_activity(0));
    EXPECT_FALSE(platform::dir_watch_active());
}

}  // namespace
