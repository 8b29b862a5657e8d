/*
 * Keeps values under integer keys in a doubly linked list, each with an optional action that
 * releases it. The head is an ordinary entry holding the first value, so the caller's list pointer
 * stays the same while others are appended at the tail or removed. Removal and destruction both
 * run an entry's action before freeing it. Nothing here locks, so calls on one list must not
 * overlap across threads.
 */
#include "app/property_list.h"

#include <cstring>
#include <new>

namespace coupilo::app {
namespace {

void CopyName(char (&to)[kPropertyNameBytes], const char* from) {
    // Zeroing first gives a null name an empty string and keeps the last byte zero when a long
    // name is cut.
    std::memset(to, 0, sizeof to);
    if (from != nullptr) {
        // Names longer than 19 bytes are cut; none of the system's is.
        std::strncpy(to, from, kPropertyNameBytes - 1);
    }
}

// On null the value has not been released and still belongs to the caller.
PropertyEntry* NewEntry(void* value, ReleaseAction release, std::int32_t key, const char* name) {
    auto* entry = new (std::nothrow) PropertyEntry{};
    if (entry == nullptr) {
        return nullptr;
    }
    entry->key = key;
    CopyName(entry->name, name);
    entry->value = value;
    entry->release = release;
    return entry;
}

// The action runs before the delete because it is handed the entry and its name. Unlinking is left
// to the caller.
void Release(PropertyEntry* entry) {
    if (entry->release != nullptr) {
        entry->release(entry, entry->value, entry->key, entry->name);
    }
    delete entry;
}

}  // namespace

const char* PropertyEntryName(std::int32_t key) {
    switch (key) {
        case KEY_BIT_RATE: return "Bit Rate";
        case KEY_BIT_RATE_INDEX: return "Bit Rate Binary";
        case KEY_FIRST_FRAME: return "First Frame";
        case KEY_SPLIT_PAGE: return "Scier Apercu";
        case KEY_JOIN_PAGE: return "Mêler Apercu";
        case KEY_HELP_PAGE: return "Aide Apercu";
        case KEY_ABOUT_PAGE: return "About Window";
        default: return nullptr;
    }
}

PropertyList* CreatePropertyList(void* value, ReleaseAction release, std::int32_t key,
                                 const char* name) {
    return NewEntry(value, release, key, name);
}

// Returns 0 for a null list, a key already present or no memory; the list is then unchanged and
// the caller keeps the value.
int AddProperty(PropertyList* list, void* value, ReleaseAction release, std::int32_t key,
                const char* name) {
    if (list == nullptr) {
        return 0;
    }
    // One walk both looks for a duplicate key and finds the last entry.
    PropertyEntry* tail = list;
    for (PropertyEntry* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->key == key) {
            return 0;
        }
        tail = entry;
    }
    PropertyEntry* added = NewEntry(value, release, key, name);
    if (added == nullptr) {
        return 0;
    }
    added->prev = tail;
    tail->next = added;
    return 1;
}

void* FindProperty(PropertyList* list, std::int32_t key) {
    for (PropertyEntry* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->key == key) {
            return entry->value;
        }
    }
    // A stored null value looks the same as a missing key.
    return nullptr;
}

int RemoveProperty(PropertyList* list, std::int32_t key) {
    if (list == nullptr) {
        return 0;
    }
    // The search starts after the head, so the head's key gives 0 and any entry found has a
    // predecessor to relink.
    PropertyEntry* entry = list->next;
    while (entry != nullptr && entry->key != key) {
        entry = entry->next;
    }
    if (entry == nullptr) {
        return 0;
    }
    entry->prev->next = entry->next;
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    }
    Release(entry);
    return 1;
}

void DestroyPropertyList(PropertyList* list) {
    PropertyEntry* entry = list;
    while (entry != nullptr) {
        // Read before Release frees the entry.
        PropertyEntry* next = entry->next;
        Release(entry);
        entry = next;
    }
}

void ReleaseStreamProperty(PropertyEntry*, void* value, std::int32_t key, const char*) {
    // Relies on the order of the key values: any key within this range must hold a StreamValue
    // made with new. Other keys are left alone.
    if (key >= KEY_BIT_RATE && key <= KEY_FIRST_FRAME) {
        delete static_cast<StreamValue*>(value);
    }
}

}  // namespace coupilo::app
