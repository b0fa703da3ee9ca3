// The node's doing file: what the door is doing, published on each change,
// and its caller's last key as the file's time, touched at most every half
// minute however fast the caller types.
#include <filesystem>
#include <string>

#include "../temp_dir.hpp"
#include "app/node_doing.hpp"
#include "door_fixture.hpp"
#include "runtime/door_input.hpp"
#include "runtime/sysop_attach.hpp"

namespace {

namespace fs = std::filesystem;

class NodeDoingFile : public DoorFixture {
protected:
    TempDir dir;
    fs::path file = dir / ".gabblery-4-doing";

    void SetUp() override {
        DoorFixture::SetUp();
        door_config.node_dir = dir.prefix();
        caller_info.node_number = 4;
        // Set before the hook is installed, so this activity is not published and the test can
        // start without a file.
        door_set_activity("starting");
        app::node_doing_install();
    }
    void TearDown() override {
        // The hooks are globals and would otherwise stay in place for the tests that follow.
        activity_change_hook = nullptr;
        key_activity_hook = nullptr;
        DoorFixture::TearDown();
    }
    // Idle time is read from the file's own time, so the file is aged here; the touch limit runs
    // on fake_clock, which the test moves separately.
    void age_by_minutes(int m) { fs::last_write_time(file, fs::last_write_time(file) - std::chrono::minutes(m)); }
    // A missing file gives -1, which cannot pass for an idle time of 0.
    long long idle() { return app::node_doing_read("4").value_or(app::NodeDoing{"", -1}).idle_minutes; }
};

TEST_F(NodeDoingFile, EachChangeIsPublishedAndKeysTouchItAtMostEveryHalfMinute) {
    EXPECT_FALSE(app::node_doing_read("4")) << "nothing before the first change";
    door_set_activity("chat mode");
    ASSERT_TRUE(app::node_doing_read("4"));
    EXPECT_TRUE(app::node_doing_read("4")->in_chat());
    EXPECT_EQ(idle(), 0);

    age_by_minutes(10);
    // One millisecond short of the interval since the last publication; the single millisecond
    // added next reaches it exactly, and that is enough for a touch.
    fake_clock.now_ms += app::doing_touch_ms - 1;
    key_activity_hook();
    EXPECT_EQ(idle(), 10) << "a key within half a minute of the last touch leaves the file alone";
    fake_clock.now_ms += 1;
    key_activity_hook();
    EXPECT_EQ(idle(), 0);

    door_set_activity("main menu");
    ASSERT_TRUE(app::node_doing_read("4"));
    EXPECT_FALSE(app::node_doing_read("4")->in_chat());
    EXPECT_EQ(app::node_doing_read("4")->activity, "main menu");
    EXPECT_FALSE(app::node_doing_read("5")) << "another node keeps none";
}

}  // namespace
