// One look at the node directory, taken for a pass over many node files
// (a scan of message slots, a posting to every node), so that names are
// matched by letter case without listing the directory once per name.
// Where the directory cannot be listed, names are tried as written.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/file_ops.hpp"

namespace app {

// A node's message slots as the look found them.
struct MessageSlots {
    bool listed = false;  // from a listing; else each slot is tried as written
    std::string node_text;
    std::vector<std::string> names;  // by slot, 1 to 999, when listed (empty: none taken)

    // The name that slot `slot` has now; empty when the slot is free.
    std::string name(int slot) const;
    // The highest slot that the listing shows taken (0 for none, or when
    // there was no listing).
    int highest() const;
};

// A node file found for node `node`, under the name it has.
struct NodeFile {
    int node = 0;
    std::string name;
};

struct NodeDirectoryLook {
    runtime::DirectoryListing listing;
    // The listed names by what they would be for node-file names: the part
    // before the last "." in lower case ("whoson", "msg12", "confon"), so
    // that a pass over every node looks at each name once. Made by the
    // first find: a scan of one node's slots goes without.
    mutable std::map<std::string, runtime::DirectoryListing, std::less<>> by_stem;
    // The same by the whole name in lower case, for finding one name.
    mutable std::map<std::string, runtime::DirectoryListing, std::less<>> by_name;
    mutable bool indexed = false;

    NodeDirectoryLook();
    // The name that the node file `name` has now (in any letter case);
    // empty when there is none.
    std::string find(std::string_view name) const;
    // As file_exists: the file is there and opens for reading.
    bool exists(std::string_view name) const;
    MessageSlots message_slots(std::string_view node_text) const;
    // The node files `prefix` + n (node_dir + "Whoson.", in any letter case,
    // n from 1 up, written without leading zeros) that are there, in
    // ascending order of n and whatever line 6 says; one name per node, the
    // exact spelling first. Without a listing, 1 to highest_node as
    // written, for the caller to test.
    std::vector<NodeFile> numbered(std::string_view prefix) const;
};

}  // namespace app
