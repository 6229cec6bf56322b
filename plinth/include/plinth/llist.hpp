// An ordered list of {id, element} entries, in the order they were added.
// Ids are unique and not 0 (0 stands for no entry). The list owns its nodes,
// not the elements. An index finds the node of an id, so every operation
// takes the same time however long the list is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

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
    // Replaces the element of a known id in place, else appends. Out of
    // memory it throws std::bad_alloc and leaves the list as it was.
    LList& add(uintptr_t id, void* element);
    // Removes the entry with `id`, if any.
    LList& del(uintptr_t id);
    // Number of entries.
    size_t size() const { return index_.size(); }
    // Appends every element to `out`, in the list's order (may throw
    // std::bad_alloc, the list unchanged).
    void elements(std::vector<void*>& out) const;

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
    Node* end_;   // that node
    std::unordered_map<uintptr_t, Node*> index_;
};
