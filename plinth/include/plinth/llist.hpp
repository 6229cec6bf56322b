// A short ordered list of {id, element} entries. Ids are unique and not 0
// (0 stands for no entry). The list owns its nodes, not the elements.
#pragma once
#include <cstdint>

class LList
{
public:
    LList();
    ~LList();
    LList(const LList&) = delete;
    LList& operator=(const LList&) = delete;

    // Id of the first entry, 0 when the list is empty.
    uintptr_t firstId() const;
    // For 0 the first id; else the id after `id`, 0 when last or unknown.
    uintptr_t nextId(uintptr_t id) const;
    // Element stored under `id`, null when unknown.
    void* element(uintptr_t id) const;
    // Replaces the element of a known id in place, else appends.
    LList& add(uintptr_t id, void* element);
    // Removes the entry with `id`, if any.
    LList& del(uintptr_t id);

private:
    struct Node
    {
        uintptr_t id = 0;
        Node* next = nullptr;
        Node* previous = nullptr;
        void* element = nullptr;
        bool inUse = false;
    };

    Node* find(uintptr_t id) const;

    Node* first_; // always ends with one node that is not in use
};
