/*
 * Holds the process's one record, built on the first call.
 */
#include "runtime/records.hpp"

namespace runtime {

RuntimeRecords& runtime_records() {
    static RuntimeRecords records;
    return records;
}

}  // namespace runtime
