// A fresh door for each test: every layer's records reset, a blank console
// with the door's window, a fake clock and an in-memory caller's line.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "app/door_ending.hpp"
#include "app/reset.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/host_report.hpp"
#include "platform/life_lock.hpp"
#include "platform/line.hpp"
#include "platform/process.hpp"
#include "runtime/ansi_local.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/serial.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define GABBLERY_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GABBLERY_TESTS_SANITIZED 1
#endif
#endif
// Under the sanitizers standard error stays the test run's: their reports
// (of AddressSanitizer and UndefinedBehaviorSanitizer alike) go there, and
// a failure says why instead of only "exit 1".
#ifdef GABBLERY_TESTS_SANITIZED
inline constexpr bool keep_stderr = true;
#else
inline constexpr bool keep_stderr = false;
#endif

// The tests use the door kit's names unqualified, as app does.
using namespace runtime;

// What ends the door, as main catches it.
using platform::Halted;

// What the door gave the system log: "ident|priority|text" lines.
inline std::vector<std::string>& syslog_lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void capture_syslog(const char* ident, int priority, const std::string& text) {
    syslog_lines().push_back(std::string(ident) + "|" + std::to_string(priority) + "|" + text);
}

class DoorFixture : public ::testing::Test {
protected:
    platform::MemoryLine line;
    platform::FakeClock fake_clock;

    void SetUp() override {
        app::app_reset();
        platform::screen_set_window(platform::console().screen, 1, 1, 80, 23);
        serial_attach(&line);
        platform::set_clock(&fake_clock);
        syslog_lines().clear();
        platform::set_syslog_call(capture_syslog);
        // The door's reports to standard error would bury the test output.
        std::fflush(stderr);
        saved_stderr = ::dup(2);
        if (!keep_stderr) {
            const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(null_fd, 2);
            ::close(null_fd);
        }
    }
    void TearDown() override {
        app::app_reset();  // nothing left pointing into this fixture
        std::fflush(stderr);
        ::dup2(saved_stderr, 2);
        ::close(saved_stderr);
    }
    int saved_stderr = -1;

    // Runs `f`, which must end the door; gives the exit code.
    template <typename F>
    static int ending_of(F f) {
        try {
            f();
        } catch (const Halted& h) {
            return h.code;
        }
        ADD_FAILURE() << "the door did not end";
        return -1;
    }
    // Runs `f`, which must end the door, then `steps` as that ending's
    // steps, as main runs them; gives the exit status.
    template <typename F>
    static int ending_through(F f, std::initializer_list<void (*)()> steps) {
        const int code = ending_of(f);
        return app::run_ending_steps(code, std::span<void (*const)()>(steps.begin(), steps.size()));
    }
    static platform::Screen& screen() { return platform::console().screen; }
    // The characters of screen row `row` (absolute), trailing blanks cut.
    static std::string row_text(int row) {
        std::string s;
        for (int c = 1; c <= platform::screen_cols; ++c) s.push_back(static_cast<char>(screen().at(c, row).ch));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Rows 1 to `last_row`, each as row_text gives it, a line each.
    static std::string screen_text(int last_row = 25) {
        std::string all;
        for (int r = 1; r <= last_row; ++r) all += row_text(r) + "\n";
        return all;
    }
    // A local extended key as the keyboard queues it: 0, then the scan code.
    static std::string extended(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }
    // A session that began at noon by the clock of the day.
    void start_session_at_noon() {
        fake_clock.day_start_seconds = 12 * 3600;
        runtime_state.start_time = StartTime{12, 0, 0};
    }
    static void type_keys(const std::string& keys) {
        for (char k : keys) platform::console().keys.push_back(static_cast<std::uint8_t>(k));
    }
};
