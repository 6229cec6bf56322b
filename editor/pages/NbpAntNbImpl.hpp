#pragma once

#include <pages/KT840PageImpl.hpp>

#include <array>
#include <memory>

class IVBNotebookPage;
class IVBPageHandler;
class KT840TypeLogic;
class PoAntNames;
class QLabel;
class QTabWidget;

// Builds the antenna-names page (heading, inner notebook, four port parts)
// and, with the model variable, binds port part N to the model's antListN and
// antCountN and attaches the merge before a count change.
class NbpAntNbImpl : public KT840PageImpl<NbpAntNbImpl>
{
public:
    static constexpr int ports = 4;

    NbpAntNbImpl();
    ~NbpAntNbImpl() override;

    // Create port part N when it does not exist yet.
    virtual void createPoAntNames1();
    virtual void createPoAntNames2();
    virtual void createPoAntNames3();
    virtual void createPoAntNames4();

    // The model held, null without one (makes no variable).
    KT840TypeLogic* model() const { return currentTarget(); }

    QLabel* heading() const { return heading_; }
    QTabWidget* notebook() const { return notebook_; }
    // Port part of port 1 to 4, null until created.
    PoAntNames* port(int n) const { return ports_[static_cast<std::size_t>(n - 1)]; }

protected:
    void buildSubparts() override;
    // The variable's build step: every port part, the merges and the eight bindings.
    void bindVariable() override;

private:
    void createPoAntNames(int n);
    // Before a count change of port n: its shown names and masks into the base list.
    void merge(int n);

    QLabel* heading_ = nullptr;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QTabWidget* notebook_ = nullptr;
    std::array<std::unique_ptr<IVBNotebookPage>, ports> pages_;
    std::array<PoAntNames*, ports> ports_{};
};
