/*
 * Reads a prepared statement's result to its end, either into a KorvuData table of headers and
 * nullable string cells or straight into JSON text through TableJsonWriter, skipping that table.
 * Both readers take the column names before the first step and count rows as they go, throwing
 * tooManyRows once the count passes the limit; the one-argument performSelect takes its limit from
 * recordLimit.
 */
#include <sqlite3.h>

#include <climits>
#include <string>

#include "common/TableJson.h"
#include "korvu/korvu/Korvu.h"

namespace korvu {

TooManyRowsException Korvu::tooManyRows() const {
    // The message always reports recordLimit, even when a caller passed a different limit to
    // performSelectAndReturnString.
    return TooManyRowsException("Too many rows. Current limit is " + std::to_string(recordLimit) + ". ");
}

std::unique_ptr<KorvuData> Korvu::performSelect(db::Stmt& statement, int limit) const {
    auto table = std::make_unique<KorvuData>();
    const int columns = db::columntCount(statement);
    table->headers.reserve(static_cast<std::size_t>(columns));
    table->rows.reserve(1000);
    for (int i = 0; i < columns; ++i) {
        table->headers.push_back(db::columnName(statement, i));
    }
    int count = 0;
    while (db::step(statement) != SQLITE_DONE) {
        table->rows.emplace_back();
        auto& row = table->rows.back();
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const auto value = db::columnTextView(statement, i);
            // An absent view is SQL NULL and becomes a default-constructed cell; any other value
            // is copied out, because SQLite's text buffer is only valid until the next step.
            if (value) {
                row.emplace_back(std::string(*value), false);
            } else {
                row.emplace_back();
            }
        }
        // The row is counted after it is stored, so exactly limit rows pass: with limit 2 the
        // third row makes count 3 and throws.
        if (++count > limit) {
            throw tooManyRows();
        }
    }
    return table;
}

std::unique_ptr<KorvuData> Korvu::performSelect(db::Stmt& statement) const {
    // A limit beyond int's range would turn negative and refuse every row.
    const int limit = recordLimit > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(recordLimit);
    return performSelect(statement, limit);
}

std::string Korvu::performSelectAndReturnString(db::Stmt& statement, int limit) const {
    const int columns = db::columntCount(statement);
    proto::TableJsonWriter table;
    for (int i = 0; i < columns; ++i) {
        table.header(db::columnName(statement, i));
    }
    table.endHeaders();
    int count = 0;
    while (db::step(statement) != SQLITE_DONE) {
        table.beginRow();
        for (int i = 0; i < columns; ++i) {
            // Encoded from SQLite's own buffer: no copy per cell over listings of many thousand rows.
            const auto value = db::columnTextView(statement, i);
            if (value) {
                table.cell(*value);
            } else {
                table.nullCell();
            }
        }
        table.endRow();
        if (++count > limit) {
            throw tooManyRows();
        }
    }
    return table.finish();
}

}  // namespace korvu
