#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/TableJson.h"

namespace {

// The rows of a table, a null pointer for a null cell.
using Rows = std::vector<std::vector<const char*>>;

std::string write(const std::vector<std::string>& headers, const Rows& rows) {
    proto::TableJsonWriter table;
    for (const std::string& header : headers) table.header(header);
    table.endHeaders();
    for (const auto& row : rows) {
        table.beginRow();
        for (const char* cell : row) cell ? table.cell(cell) : table.nullCell();
        table.endRow();
    }
    return table.finish();
}

// Commas go between items only, whatever a list's first item is: an empty text, a null, a text ending in the
// bracket that opens a list, an empty row or a view without data.
TEST(ResultTableText, CommasSeparateEveryListsItemsWhateverTheyHold) {
    EXPECT_EQ(R"({"headers":[],"rows":[]})", write({}, {}));
    EXPECT_EQ(R"({"headers":["id"],"rows":[]})", write({"id"}, {}));
    EXPECT_EQ(R"({"headers":["",""],"rows":[[null,""],["[","]"]]})",
              write({"", ""}, {{nullptr, ""}, {"[", "]"}}));
    EXPECT_EQ(R"({"headers":[],"rows":[[],[]]})", write({}, {{}, {}}));
    EXPECT_EQ(R"({"headers":["a\"b","c"],"rows":[["x\n",null],[null,null]]})",
              write({"a\"b", "c"}, {{"x\n", nullptr}, {nullptr, nullptr}}));
    // A view without data is an empty text, not a lost item.
    proto::TableJsonWriter table;
    table.header(std::string_view());
    table.endHeaders();
    table.beginRow();
    for (const char* cell : {"x", static_cast<const char*>(nullptr), "y"})
        table.cell(cell ? std::string_view(cell) : std::string_view());
    table.endRow();
    EXPECT_EQ(R"({"headers":[""],"rows":[["x","","y"]]})", table.finish());
}

}  // namespace
