/*
 * Keeps elements in insertion order in a doubly linked list that always ends in one unused end
 * node, with a hash index from id to node for lookup and removal. Id 0 never names an element and
 * serves as the "none" result of firstId and nextId.
 */
#include <plinth/llist.hpp>

#include <memory>

// The list starts as just the end node, so first_ and end_ are equal while it is empty.
LList::LList() : first_(new Node), end_(first_) {}

LList::~LList()
{
    while (first_)
    {
        Node* next = first_->next;
        delete first_;
        first_ = next;
    }
}

LList::Node* LList::find(uintptr_t id) const
{
    const auto at = index_.find(id);
    return at != index_.end() ? at->second : nullptr;
}

uintptr_t LList::firstId() const
{
    return first_->inUse ? first_->id : 0;
}

uintptr_t LList::nextId(uintptr_t id) const
{
    if (id == 0)
        return firstId();
    const Node* n = find(id);
    // 0 ends the walk: the id is unknown, or its successor is the end node.
    if (!n || !n->next->inUse)
        return 0;
    return n->next->id;
}

void* LList::element(uintptr_t id) const
{
    const Node* n = find(id);
    return n ? n->element : nullptr;
}

void LList::elements(std::vector<void*>& out) const
{
    out.reserve(out.size() + index_.size());
    for (const Node* n = first_; n->inUse; n = n->next)
        out.push_back(n->element);
}

LList& LList::add(uintptr_t id, void* element)
{
    if (id == 0)
        return *this;
    if (Node* n = find(id))
    {
        n->element = element;
        return *this;
    }
    // Both allocations first: a failure leaves the list unchanged.
    auto fresh = std::make_unique<Node>();
    index_.emplace(id, end_);
    // The current end node becomes the new element and the fresh node takes over as the end, so no
    // existing node moves.
    end_->id = id;
    end_->element = element;
    end_->inUse = true;
    end_->next = fresh.get();
    fresh->previous = end_;
    end_ = fresh.release();
    return *this;
}

LList& LList::del(uintptr_t id)
{
    Node* n = find(id);
    if (!n)
        return *this;
    index_.erase(id);
    // A node in use always has a successor (at least the end node).
    n->next->previous = n->previous;
    if (n->previous)
        n->previous->next = n->next;
    else
        first_ = n->next;
    delete n;
    return *this;
}
