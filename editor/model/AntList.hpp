// The antenna lists of a control port. A list and its entries are shared:
// whoever holds a list (the model, a page, a port part) keeps it and its
// entries alive; the last holder releases them. A list is never changed once
// it is handed out; its entries are edited in place.
#pragma once
#include <memory>
#include <vector>

class NameObject;

using AntEntryPtr = std::shared_ptr<NameObject>;
using AntList = std::vector<AntEntryPtr>;
using AntListPtr = std::shared_ptr<const AntList>;
