#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/JsonEncode.h"
#include "common/ProtoConstants.h"

namespace proto {

// Writes a result table as {"headers":[...],"rows":[[...],...]}, headers and cells as JSON strings and
// a null cell as null. Call in order: header() per column, endHeaders(), then per row beginRow(), one
// cell() or nullCell() per column and endRow(), and finish() last: it hands the text over, so the writer
// may not be used after it. The call-record listing streams thousands of rows through it straight from
// SQLite, so the steps are inline and copy nothing.
class TableJsonWriter {
public:
    TableJsonWriter() : text("{") {
        appendEncodedJsonString(text, ITEM_HEADERS);
        text += ":[";
    }

    void header(std::string_view name) { stringItem(name); }
    void endHeaders() {
        text += "],";
        appendEncodedJsonString(text, ITEM_ROWS);
        text += ":[";
    }
    void beginRow() {
        separate();
        text += '[';
    }
    void cell(std::string_view value) { stringItem(value); }
    void nullCell() {
        separate();
        text += "null";
    }
    void endRow() { text += ']'; }
    std::string finish() {
        text += "]}";
        return std::move(text);
    }

private:
    // Every list item but the first follows a comma; only a list just opened ends in '['.
    void separate() {
        if (text.back() != '[') {
            text += ',';
        }
    }
    void stringItem(std::string_view value) {
        separate();
        // A view without data is the empty text: a null pointer would append nothing, losing the item.
        appendEncodedJsonString(text, value.data() != nullptr ? value.data() : "", value.size());
    }

    std::string text;
};

}  // namespace proto
