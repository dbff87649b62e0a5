#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <new>
#include <string>

// Single owners for cJSON trees and for the texts its printers return.
struct CJsonDelete {
    void operator()(cJSON* p) const noexcept { cJSON_Delete(p); }
};
struct CJsonFree {
    void operator()(char* p) const noexcept { cJSON_free(p); }
};

using JsonPtr = std::unique_ptr<cJSON, CJsonDelete>;  // from cJSON_Parse*, cJSON_Create*, cJSON_Duplicate
using JsonText = std::unique_ptr<char, CJsonFree>;    // from cJSON_Print*

// Takes item into an owner; a null item is a failed allocation.
inline JsonPtr ownedOrThrow(cJSON* item) {
    JsonPtr owned(item);
    if (!owned) {
        throw std::bad_alloc();
    }
    return owned;
}

// The parent owns the item only once the add succeeded; until then the JsonPtr does.
inline void addItemOrThrow(cJSON* object, const std::string& key, JsonPtr item) {
    if (!item || !cJSON_AddItemToObject(object, key.c_str(), item.get())) {
        throw std::bad_alloc();
    }
    item.release();
}

inline void addStringOrThrow(cJSON* object, const std::string& key, const std::string& value) {
    addItemOrThrow(object, key, JsonPtr(cJSON_CreateString(value.c_str())));
}
