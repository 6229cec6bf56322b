#pragma once

#include <pages/KT840PageImpl.hpp>

#include <vector>

class IVBBinding;
class KT840TypeLogic;

// Builds "3. Control Ports": the port count and four port rows bound to the
// model's port attributes; each row's 16-bit check box enables the row's
// high-byte channel and address.
class NbpPortCountImpl : public KT840PageImpl<NbpPortCountImpl>
{
protected:
    void buildSubparts() override;
    // Disables the high-byte controls of every row (all check boxes are clear).
    void connectSubparts() override;

private:
    // Check box to high-address field, check box to high-channel spin button,
    // port by port.
    std::vector<IVBBinding*> highByteEnabling_;
};
