#pragma once

#include <pages/KT840PageImpl.hpp>

#include <vector>

class IVBBinding;
class KT840TypeLogic;

// Builds "2. Type of Rotators": three framed rows of check boxes, bound to
// the axis flags of the model, and the rotator rows' enabling of their type
// controls.
class NbpRotorImpl : public KT840PageImpl<NbpRotorImpl>
{
protected:
    void buildSubparts() override;
    // Disables the type controls of both rows (their "used" boxes are clear).
    void connectSubparts() override;

private:
    // P1, P2, P3, Z1, Z2, Z3: a "used" box enables a control of its row.
    std::vector<IVBBinding*> rowEnabling_;
};
