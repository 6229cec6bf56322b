// Companion of the card document: holds its owning part, nothing else.
#pragma once

class KT840TypeLogic;

class KT840TypeLogicImpl
{
public:
    KT840TypeLogicImpl() = default;
    KT840TypeLogicImpl(const KT840TypeLogicImpl&) = delete;
    KT840TypeLogicImpl& operator=(const KT840TypeLogicImpl&) = delete;
    virtual ~KT840TypeLogicImpl();

    // Stores the part once; later calls change nothing.
    virtual void setPart(KT840TypeLogic* part);
    KT840TypeLogic* part() const { return part_; }

private:
    KT840TypeLogic* part_ = nullptr;
};
