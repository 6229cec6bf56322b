#pragma once

#include <pages/PageImpl.hpp>

class KT840TypeLogic;

// The implementation base of the pages that show the card model: the common
// page frame (PageImpl, with the page's own connection class) holding a
// KT840TypeLogic, whose object variable's build and connect steps it names.
template <class Impl> class KT840PageImpl : public PageImpl<Impl, KT840TypeLogic>
{
public:
    // Build step of the object variable, on its first need: while the page
    // is built, by its first binding (page 4: by the first hand-over).
    void createKT840TypeLogicVariable() { this->buildVariable(); }
    // Its connect step: fires each binding's control side once; the variable
    // has no target yet, so nothing is written.
    void connectKT840TypeLogicVariable() { this->bindings().fireControlSides(); }

protected:
    void createVariable() override { createKT840TypeLogicVariable(); }
    void connectVariable() override { connectKT840TypeLogicVariable(); }
};
