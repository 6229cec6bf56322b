#include <plinth/llist.hpp>

LList::LList() : first_(new Node) {}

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
    if (id == 0)
        return nullptr;
    for (Node* n = first_; n && n->inUse; n = n->next)
        if (n->id == id)
            return n;
    return nullptr;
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
    if (!n || !n->next || !n->next->inUse)
        return 0;
    return n->next->id;
}

void* LList::element(uintptr_t id) const
{
    const Node* n = find(id);
    return n ? n->element : nullptr;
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
    Node* end = first_;
    while (end->inUse)
        end = end->next;
    Node* fresh = new Node;
    end->id = id;
    end->element = element;
    end->inUse = true;
    end->next = fresh;
    fresh->previous = end;
    return *this;
}

LList& LList::del(uintptr_t id)
{
    Node* n = find(id);
    if (!n)
        return *this;
    // A node in use always has a successor (at least the end node).
    n->next->previous = n->previous;
    if (n->previous)
        n->previous->next = n->next;
    else
        first_ = n->next;
    delete n;
    return *this;
}
