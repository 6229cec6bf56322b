#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstdint>
#include <string>

// Bit positions of the flags.
#define BITSELECTOR_POSITIONS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)

// The model of the mask editor: one AND mask and one OR mask of eight bits,
// shown as flags (useN true: bit N of the AND mask is 0; bitN true: bit N of
// the OR mask is 0) and as texts "0x" + hex digits.
class BitSelector : public IStandardNotifier
{
public:
#define BITSELECTOR_IDS(n)                                                                         \
    static constexpr INotificationId bit##n##Id = "BitSelector::bit" #n;                           \
    static constexpr INotificationId use##n##Id = "BitSelector::use" #n;
    BITSELECTOR_POSITIONS(BITSELECTOR_IDS)
#undef BITSELECTOR_IDS
    static constexpr INotificationId andMaskId = "BitSelector::andMask";
    static constexpr INotificationId orMaskId = "BitSelector::orMask";
    static constexpr INotificationId andMaskTextId = "BitSelector::andMaskText";
    static constexpr INotificationId orMaskTextId = "BitSelector::orMaskText";

    static constexpr std::array<INotificationId, 8> bitIds = {bit0Id, bit1Id, bit2Id, bit3Id,
                                                              bit4Id, bit5Id, bit6Id, bit7Id};
    static constexpr std::array<INotificationId, 8> useIds = {use0Id, use1Id, use2Id, use3Id,
                                                              use4Id, use5Id, use6Id, use7Id};

    // Masks 0, flags all false, texts as the mask setters form them for 0.
    BitSelector();
    ~BitSelector() override;

    // Signals IVBMiscellaneousIds::readyId.
    BitSelector& initializePart();

    // Makes every flag agree with the masks: use0..use7, then bit0..bit7.
    virtual BitSelector& val2Bits();

#define BITSELECTOR_ACCESSORS(n)                                                                   \
    virtual int isBit##n() const;                                                                  \
    virtual BitSelector& enableBit##n(int flag);                                                   \
    virtual int isUse##n() const;                                                                  \
    virtual BitSelector& enableUse##n(int flag);
    BITSELECTOR_POSITIONS(BITSELECTOR_ACCESSORS)
#undef BITSELECTOR_ACCESSORS

    virtual int32_t andMask() const;
    virtual BitSelector& setAndMask(int32_t value);
    virtual int32_t orMask() const;
    virtual BitSelector& setOrMask(int32_t value);
    virtual const std::string& andMaskText() const;
    virtual BitSelector& setAndMaskText(const std::string& text);
    virtual const std::string& orMaskText() const;
    virtual BitSelector& setOrMaskText(const std::string& text);

    // Position n (0 to 7) through the virtual accessors of that position.
    int isBit(int n) const;
    BitSelector& enableBit(int n, int flag);
    int isUse(int n) const;
    BitSelector& enableUse(int n, int flag);

private:
    // The rules of enableBitN and enableUseN for position n.
    void changeBit(int n, int flag);
    void changeUse(int n, int flag);
    void changeMask(int32_t& mask, int32_t value,
                    BitSelector& (BitSelector::*setText)(const std::string&), INotificationId id);

    std::array<int, 8> bit_{};
    std::array<int, 8> use_{};
    int32_t andMask_ = 0;
    int32_t orMask_ = 0;
    std::string andMaskText_;
    std::string orMaskText_;
};
