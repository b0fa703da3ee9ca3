/*
 * Builds the process's one AppRecords on the first call.
 */
#include "app/records.hpp"

namespace app {

AppRecords& app_records() {
    static AppRecords records;
    return records;
}

}  // namespace app
