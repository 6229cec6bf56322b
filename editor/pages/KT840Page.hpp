#pragma once

#include <pages/ModelPage.hpp>

#include <QRect>

#include <memory>

class KT840TypeLogic;

// A notebook page that shows the card model: the operations the main frame
// calls on every such page, for the page class `Page`, which declares its
// kT840TypeLogicId ("NbpX::kT840TypeLogicId").
template <class Page> class KT840Page : public ModelPage<KT840TypeLogic>
{
public:
    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 360); }

    // Signals IVBMiscellaneousIds::readyId.
    Page& initializePart()
    {
        signalReady();
        return self();
    }
    // The object the page shows; the same one again changes nothing. Null
    // leaves the controls as they are and edits reach no object.
    Page& setKT840TypeLogic(KT840TypeLogic* model)
    {
        setTarget(model);
        return self();
    }
    KT840TypeLogic* getKT840TypeLogic() { return target(); }

protected:
    KT840Page(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
              const ICanvas::Style& style, std::unique_ptr<PageImplBase<KT840TypeLogic>> impl)
        : ModelPage(id, parent, owner, rect, style, std::move(impl), Page::kT840TypeLogicId)
    {
    }

private:
    Page& self() { return static_cast<Page&>(*this); }
};
