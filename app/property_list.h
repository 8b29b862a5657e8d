#pragma once
// The program's one shared store: a small keyed, doubly linked list through which
// the main window finds its pages and the split worker finds the stream facts of
// the chosen source. The head (key 0) stands for the whole list and is never
// removed. Values are untyped; an entry owns its value only through a release
// action that frees it. Created, changed and destroyed on the user-interface
// thread only.
#include <cstdint>

namespace coupilo::app {

struct PropertyEntry;

// Called once, just before the entry is freed: the entry, its value, its key and
// its name (the entry's own text).
using ReleaseAction = void (*)(PropertyEntry* entry, void* value, std::int32_t key,
                               const char* name);

inline constexpr int kPropertyNameBytes = 20;  // at most 19 characters and a zero

struct PropertyEntry {
    std::int32_t key;
    char name[kPropertyNameBytes];  // longer names are cut to 19 characters
    void* value;
    PropertyEntry* next;
    PropertyEntry* prev;
    ReleaseAction release;
};

// A list is reached through its head.
using PropertyList = PropertyEntry;

// The keys of the system and their entry names.
enum PropertyKey : std::int32_t {
    KEY_BIT_RATE = 1,        // "Bit Rate": StreamValue*, kbps
    KEY_BIT_RATE_INDEX = 2,  // "Bit Rate Binary": StreamValue*, 0 to 14
    KEY_FIRST_FRAME = 3,     // "First Frame": StreamValue*, byte offset from the file's start
    KEY_SPLIT_PAGE = 4,      // "Scier Apercu": the split page itself
    KEY_JOIN_PAGE = 5,       // "Mêler Apercu"
    KEY_HELP_PAGE = 6,       // "Aide Apercu"
    KEY_ABOUT_PAGE = 7,      // "About Window"
};

// The entry name of each key above (UTF-8), or null for any other key.
const char* PropertyEntryName(std::int32_t key);

// The stream properties are 64-bit integers, each in an allocation of its own, so
// a first-frame offset is not limited to 2 GiB.
using StreamValue = std::int64_t;

// A new head with these fields (a null name gives the empty name), or null when
// memory cannot be had.
PropertyList* CreatePropertyList(void* value, ReleaseAction release, std::int32_t key,
                                 const char* name);
// 1 when a new entry was appended at the tail; 0 for a null list, a key already
// present (the head's 0 included) or no memory. A refused value stays the caller's.
int AddProperty(PropertyList* list, void* value, ReleaseAction release, std::int32_t key,
                const char* name);
// The value of the first entry with the key, or null. Key 0 finds the head's null.
void* FindProperty(PropertyList* list, std::int32_t key);
// 1 when an entry after the head had the key and was released and freed; else 0.
int RemoveProperty(PropertyList* list, std::int32_t key);
// Releases and frees every entry in chain order, the head first. Null does nothing.
void DestroyPropertyList(PropertyList* list);
// The release action of keys 1 to 3: frees the StreamValue for those keys, does
// nothing for any other key.
void ReleaseStreamProperty(PropertyEntry* entry, void* value, std::int32_t key,
                           const char* name);

}  // namespace coupilo::app
