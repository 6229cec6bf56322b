#pragma once

#include <pages/PageImpl.hpp>

class KT840TypeLogic;

// The implementation base of the pages that show the card model (pages 1 to
// 5): the common page frame with the page's own connection class, and the
// build and connect steps of the object variable under their names.
template <class Impl> class KT840PageImpl : public PageImpl<Impl, KT840TypeLogic>
{
public:
    // Build step of the object variable, on its first need: while the page
    // is built, by its first binding (page 4: on the first model).
    void createKT840TypeLogicVariable() { this->variable(); }
    // Its connect step: fires each binding's control side once; the variable
    // has no target yet, so nothing is written.
    void connectKT840TypeLogicVariable() { this->bindings().fireControlSides(); }

protected:
    void connectVariable() override { connectKT840TypeLogicVariable(); }
};
