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
// the page's bindings. A page derives from it (the card pages through
// KT840PageImpl) and builds its controls in buildSubparts:
//
//     void NbpPW840Impl::buildSubparts()
//     {
//         present_ = control<QCheckBox>(part(), 3, "CBPW840Present", {313, 245, 278, 26});
//         bindings().checkBox(
//             present_, KT840TypeLogic::axisI2cRemoteId,
//             [](KT840TypeLogic& m) { return m.isAxisI2cRemote(); },
//             [](KT840TypeLogic& m, int32_t v) { m.enableAxisI2cRemote(v); });
//     }
//
// The part class (ModelPage, KT840Page) creates the Impl and attaches it.
// Connect steps, once the page is built: the object variable's
// (connectVariable), then the page's own (connectSubparts).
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
        // A variable made while the page is built has its connect step here,
        // after every binding of the build exists.
        IVBCreationBracket bracket(
            [this]
            {
                if (variable_)
                    connectVariable();
                connectSubparts();
            });
        building_ = true;
        buildSubparts();
        building_ = false;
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
    // A page whose variable is made later (page 4, on the first hand-over)
    // attaches the relay then, after the page's own bindings.
    void relayTargetChanges(IStandardNotifier& part, INotificationId partEvent)
    {
        targetRelay_ = newConnection([&part, partEvent](const INotificationEvent&)
                                     { part.notifyObservers(partEvent); });
        if (variable_)
            targetRelay_->attach(*variable_, IVBVariableClassBase::targetId);
    }
    // The target, without making the variable.
    Model* currentTarget() const { return variable_ ? variable_->target() : nullptr; }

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
    // The build step of the object variable, on its first need. A page base
    // that names the step after its object overrides it and builds there
    // (KT840PageImpl::createKT840TypeLogicVariable).
    virtual void createVariable() { buildVariable(); }
    // Runs once the variable and its bindings object exist, inside the
    // variable's build bracket: a page whose bindings wait for the variable
    // makes them here.
    virtual void bindVariable() {}
    // The connect step of the object variable.
    virtual void connectVariable() {}

    // Makes the variable and its bindings object, then bindVariable, in a
    // bracket whose connect step is connectVariable (after the page's build
    // when that is still running). Once only.
    void buildVariable()
    {
        if (variable_)
            return;
        IVBCreationBracket bracket(
            [this]
            {
                if (!building_)
                    connectVariable();
            });
        variable_ = std::make_unique<Variable>();
        bindings_ =
            std::make_unique<PageBindings<Model>>(*variable_, [this](IVBConnection::Action action)
                                                  { return newConnection(std::move(action)); });
        bindVariable();
        if (targetRelay_)
            targetRelay_->attach(*variable_, IVBVariableClassBase::targetId);
    }
    // A connection of the page running `action`: of the page's own
    // connection class where the page has one.
    virtual std::unique_ptr<IVBConnection> newConnection(IVBConnection::Action action)
    {
        return std::make_unique<IVBConnection>(std::move(action));
    }

    // A control of kind T with the identifier W + k, the name the page's
    // design gives it and its rectangle in `parent`.
    template <class T>
    T* control(QWidget* parent, unsigned long k, const char* name, const QRect& rect)
    {
        return PageControls::create<T>(parent, w_ + k, name, rect);
    }

private:
    ICanvas* part_ = nullptr;
    unsigned long w_ = 0;
    bool building_ = false;
    std::unique_ptr<Variable> variable_;
    std::unique_ptr<PageBindings<Model>> bindings_;
    std::unique_ptr<IVBConnection> targetRelay_;
};
