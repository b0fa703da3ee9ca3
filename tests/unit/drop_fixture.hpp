// Drop-file tests: a scratch drop-file directory filled from the hand-written
// files under tests/fixtures/drop, line patches for the edge cases, and the
// start-up failure message read back off the local console.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.hpp"
#include "door_fixture.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

inline std::string fixture_path(const std::string& rel) { return std::string(GABBLERY_FIXTURES) + "/drop/" + rel; }

// Every field of the caller record on one line, so a mismatch shows whole.
inline std::string describe(const CallerInfo& c) {
    std::ostringstream o;
    o << "name=[" << c.user_name.str() << "] alias=[" << c.user_alias.str() << "] location=[" << c.user_location.str()
      << "] ansi=" << c.ansi_enabled << " level=" << c.security_level << " baud=" << c.baud_rate
      << " minutes=" << c.minutes_allowed << " node=" << c.node_number << " port=" << c.com_port;
    return o.str();
}

class DropFixture : public DoorFixture {
protected:
    TempDir dir;

    void SetUp() override {
        DoorFixture::SetUp();
        door_config.drop_file_dir = dir.prefix();
        door32_line = Door32Line{};
        drop_file_after_test = nullptr;
    }
    void TearDown() override {
        drop_file_after_test = nullptr;
        door32_line = Door32Line{};  // a later test's serial_open would take its handle
        DoorFixture::TearDown();
    }

    // Empties the drop directory and copies every file of
    // drop/<format>/<variant> into it; gives the name of the last one.
    std::string stage(const std::string& format, const std::string& variant) {
        clear_dir();
        std::string name;
        for (const auto& e : std::filesystem::directory_iterator(fixture_path(format + "/" + variant))) {
            name = e.path().filename().string();
            std::filesystem::copy_file(e.path(), dir.path / name);
        }
        return name;
    }
    void clear_dir() {
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove_all(e.path());
    }
    std::string staged(const std::string& name) const {
        std::ifstream in(dir.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces line `n` (from 1) of a staged CR LF file.
    void patch_line(const std::string& name, int n, const std::string& text) {
        std::string bytes = staged(name);
        std::size_t start = 0;
        for (int i = 1; i < n; ++i) start = bytes.find("\r\n", start) + 2;
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << name << " has no line " << n;
        bytes.replace(start, end - start, text);
        dir.write(name, bytes);
    }
    // Overwrites bytes of a staged binary file from `offset` on.
    void patch_bytes(const std::string& name, std::size_t offset, const std::string& bytes) {
        std::string data = staged(name);
        ASSERT_LE(offset + bytes.size(), data.size()) << name;
        data.replace(offset, bytes.size(), bytes);
        dir.write(name, data);
    }
    // Rewrites a staged file with LF line ends only.
    void to_lf_only(const std::string& name) {
        std::string bytes = staged(name), out;
        for (char ch : bytes)
            if (ch != '\r') out.push_back(ch);
        dir.write(name, out);
    }

    // The message a start-up failure left on the console: the bells, then
    // the text from row 1 on (long paths wrap onto the following rows).
    static std::string console_message() {
        std::string s;
        for (int row = 1; row <= 23; ++row)
            for (int col = 1; col <= platform::screen_cols; ++col)
                s.push_back(static_cast<char>(screen().at(col, row).ch));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Runs a reader on a blank console: "" when it returned, else the
    // start-up failure message (checked to end the door with code 0 after
    // two bells).
    static std::string run(void (*reader)()) {
        screen() = platform::Screen{};
        platform::screen_set_window(screen(), 1, 1, 80, 23);
        try {
            reader();
        } catch (const Halted& h) {
            EXPECT_EQ(h.code, 0);
            EXPECT_EQ(screen().pending_bells, 2u);
            return console_message();
        }
        return {};
    }
    // The drop-file directory as the messages show it: as configured.
    std::string dir_shown() const { return dir.prefix(); }

    // One reading of a text drop file: a variant, line patches on it, and
    // how the expected record differs from the variant's own.
    struct FieldCase {
        const char* label;
        const char* variant;
        std::vector<std::pair<int, std::string>> lines;
        void (*adjust)(CallerInfo&);
        bool lf_only = false;
    };
    // Runs every case on fresh records; `expected` gives a variant's record.
    void check_fields(const char* format, void (*reader)(), CallerInfo (*expected)(std::string_view variant),
                      const std::vector<FieldCase>& cases) {
        for (const FieldCase& c : cases) {
            SCOPED_TRACE(c.label);
            caller_info = CallerInfo{};
            const std::string name = stage(format, c.variant);
            for (const auto& [n, text] : c.lines) patch_line(name, n, text);
            if (c.lf_only) to_lf_only(name);
            CallerInfo want = expected(c.variant);
            if (c.adjust) c.adjust(want);
            EXPECT_EQ(run(reader), "");
            EXPECT_EQ(describe(caller_info), describe(want));
        }
    }
};
