// The inner operations of door input (the rest is in door.hpp); the
// caller's keys, the sysop's keys and the watchdog it is made of.
#pragma once

#include <cstdint>

#include "runtime/caller_input.hpp"
#include "runtime/caller_probe.hpp"
#include "runtime/door.hpp"
#include "runtime/sysop_keys.hpp"
#include "runtime/watchdog.hpp"
