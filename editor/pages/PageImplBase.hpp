#pragma once

#include <pages/PageBindings.hpp>
#include <pages/PageControls.hpp>

#include <gui/ICanvas.hpp>
#include <gui/IWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBVariablePartPointer.hpp>

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>

// The common frame of the notebook pages: the implementation object of a
// page part. It remembers the part and W (the part's window identifier),
// builds the page once, holds the object variable (created on first use) and
// the page's bindings. A page derives from it and builds its controls in
// buildSubparts:
//
//     class NbpRotorImpl : public PageImplBase<KT840TypeLogic> {
//         void buildSubparts() override {
//             auto* cb = control<QCheckBox>(part(), 5, "CBAxis1Used", {30, 170, 300, 30});
//             bindings().checkBox(cb, KT840TypeLogic::axis1UsedId,
//                 [](KT840TypeLogic& m) { return m.isAxis1Used(); },
//                 [](KT840TypeLogic& m, int32_t v) { m.enableAxis1Used(v); });
//         }
//     };
//
//     NbpRotor::NbpRotor(unsigned long id, QWidget* parent, QWidget* owner,
//                        const QRect& rect, const ICanvas::Style& style)
//         : ICanvas(id, parent, owner, rect, style), impl_(new NbpRotorImpl) {
//         impl_->attachPart(*this); }
//     NbpRotor& NbpRotor::setKT840TypeLogic(KT840TypeLogic* m) {
//         impl_->setTarget(m); return *this; }
//
// Teardown (the part deletes the Impl first, then its controls go with the
// canvas): the bindings are detached, the last made first, then the variable
// is deleted, so no control and no object is observed any more.
template <class Model> class PageImplBase
{
public:
    using Variable = IVBVariablePartPointer<Model>;

    PageImplBase() = default;
    PageImplBase(const PageImplBase&) = delete;
    PageImplBase& operator=(const PageImplBase&) = delete;
    virtual ~PageImplBase()
    {
        bindings_.reset();
        targetRelay_.reset();
        variable_.reset();
    }

    // Stores W and builds the page (once).
    void attachPart(ICanvas& part)
    {
        if (part_)
            return;
        w_ = part.id();
        part_ = &part;
        IVBCreationBracket bracket([this] { connectSubparts(); });
        buildSubparts();
    }

    ICanvas* part() const { return part_; }
    unsigned long windowId() const { return w_; }

    // The object variable; created on first use.
    Variable& variable()
    {
        if (!variable_)
            createVariable();
        return *variable_;
    }
    Model* target() { return variable().target(); }
    // Same target again: nothing. A new one refreshes every bound control.
    void setTarget(Model* model) { variable().setTarget(model); }

    // Signalled by the part whenever the variable's target changes.
    // `partEvent` is the part's own id ("NbpRotor::kT840TypeLogicId").
    void relayTargetChanges(IStandardNotifier& part, INotificationId partEvent)
    {
        targetRelay_ = std::make_unique<IVBConnection>([&part, partEvent]
                                                       { part.notifyObservers(partEvent); });
        targetRelay_->attach(variable(), IVBVariableClassBase::targetId);
    }

    PageBindings<Model>& bindings()
    {
        variable();
        return *bindings_;
    }

protected:
    // Detaches every connection of the page, the last made first, before a
    // page deletes subparts of its own.
    void detachAll()
    {
        if (targetRelay_)
            targetRelay_->detach();
        if (bindings_)
            bindings_->clear();
    }

    // Builds the controls and their bindings; part() and windowId() are set.
    virtual void buildSubparts() = 0;
    // Runs when the build bracket closes.
    virtual void connectSubparts() {}

    // A control of kind T with the identifier W + k, the name the page's
    // design gives it and its rectangle in `parent`.
    template <class T>
    T* control(QWidget* parent, unsigned long k, const char* name, const QRect& rect)
    {
        return PageControls::create<T>(parent, w_ + k, name, rect);
    }

    static QFont arial(int points, QFont::Weight weight = QFont::Normal)
    {
        return PageControls::arial(points, weight);
    }

private:
    void createVariable()
    {
        IVBCreationBracket bracket;
        variable_ = std::make_unique<Variable>();
        bindings_ = std::make_unique<PageBindings<Model>>(*variable_);
    }

    ICanvas* part_ = nullptr;
    unsigned long w_ = 0;
    std::unique_ptr<Variable> variable_;
    std::unique_ptr<PageBindings<Model>> bindings_;
    std::unique_ptr<IVBConnection> targetRelay_;
};
