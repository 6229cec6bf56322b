/*
 * Keeps two eight-bit masks and sixteen flags in step. Setting a flag changes its mask bit through
 * the virtual mask setter. Setting a mask changes its hex text through the virtual text setter,
 * and each step signals its own id. val2Bits works the other way and derives the flags from the
 * masks. The indexed forms reach a position's accessors through tables of member pointers.
 */
#include <model/BitSelector.hpp>

#include <parts/IVBMiscellaneousIds.hpp>
#include <text/IStringConv.hpp>

BitSelector::BitSelector()
    : andMaskText_(IStringConv::hexText(0)), orMaskText_(IStringConv::hexText(0))
{
}

BitSelector::~BitSelector() = default;

BitSelector& BitSelector::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

BitSelector& BitSelector::val2Bits()
{
    // The bit flags read orMask() only after the use loop has run, so they see any OR-mask change
    // that loop made. For example, from the start state with andMask 0x0F and orMask 0, use4 to
    // use7 become 1, use0 to use3 stay 0, and then bit0 to bit7 all become 1.
    for (int n = 0; n < 8; ++n)
        enableUse(n, ((andMask() >> n) & 1) == 0 ? 1 : 0);
    for (int n = 0; n < 8; ++n)
        enableBit(n, ((orMask() >> n) & 1) == 0 ? 1 : 0);
    return *this;
}

void BitSelector::changeBit(int n, int flag)
{
    // An unchanged flag returns before any mask change or signal.
    if (flag == bit_[n])
        return;
    bit_[n] = flag;
    const int32_t bit = int32_t{1} << n;
    // Flag 1 clears OR bit n and flag 0 sets it. For example, flag 1 at n 2 turns orMask 0x07 into
    // 0x03. The mask setter runs before bitN is signalled.
    setOrMask(flag == 0 ? (orMask() | bit) : (orMask() & ~bit));
    notifyObservers(bitIds[n]);
}

void BitSelector::changeUse(int n, int flag)
{
    if (flag == use_[n])
        return;
    use_[n] = flag;
    const int32_t bit = int32_t{1} << n;
    // Flag 1 clears AND bit n and flag 0 sets it. For example, flag 0 at n 3 turns andMask 0x00
    // into 0x08.
    setAndMask(flag != 0 ? (andMask() & ~bit) : (andMask() | bit));
    notifyObservers(useIds[n]);
    // Turning a use flag off also sets the position's bit flag to 1, which clears its OR bit. This
    // happens after useN is signalled.
    if (flag == 0)
        enableBit(n, 1);
}

// These accessors pass their fixed n to changeBit or changeUse, so the rules live in one place.
#define BITSELECTOR_ACCESSORS(n)                                                                   \
    int BitSelector::isBit##n() const                                                              \
    {                                                                                              \
        return bit_[n];                                                                            \
    }                                                                                              \
    BitSelector& BitSelector::enableBit##n(int flag)                                               \
    {                                                                                              \
        changeBit(n, flag);                                                                        \
        return *this;                                                                              \
    }                                                                                              \
    int BitSelector::isUse##n() const                                                              \
    {                                                                                              \
        return use_[n];                                                                            \
    }                                                                                              \
    BitSelector& BitSelector::enableUse##n(int flag)                                               \
    {                                                                                              \
        changeUse(n, flag);                                                                        \
        return *this;                                                                              \
    }
BITSELECTOR_POSITIONS(BITSELECTOR_ACCESSORS)
#undef BITSELECTOR_ACCESSORS

namespace
{

// The accessors of each position, for the indexed forms.
using Getter = int (BitSelector::*)() const;
using Setter = BitSelector& (BitSelector::*)(int);
#define BITSELECTOR_PTR(n) &BitSelector::isBit##n,
constexpr Getter bitGetters[] = {BITSELECTOR_POSITIONS(BITSELECTOR_PTR)};
#undef BITSELECTOR_PTR
#define BITSELECTOR_PTR(n) &BitSelector::enableBit##n,
constexpr Setter bitSetters[] = {BITSELECTOR_POSITIONS(BITSELECTOR_PTR)};
#undef BITSELECTOR_PTR
#define BITSELECTOR_PTR(n) &BitSelector::isUse##n,
constexpr Getter useGetters[] = {BITSELECTOR_POSITIONS(BITSELECTOR_PTR)};
#undef BITSELECTOR_PTR
#define BITSELECTOR_PTR(n) &BitSelector::enableUse##n,
constexpr Setter useSetters[] = {BITSELECTOR_POSITIONS(BITSELECTOR_PTR)};
#undef BITSELECTOR_PTR

// Outside 0 to 7, the indexed getters give 0 and the setters change nothing and return this
// object.
bool inRange(int n)
{
    return n >= 0 && n < 8;
}

} // namespace

int BitSelector::isBit(int n) const
{
    // A call through a pointer to a virtual member dispatches virtually, so isBit(2) reaches an
    // override of isBit2.
    return inRange(n) ? (this->*bitGetters[n])() : 0;
}

int BitSelector::isUse(int n) const
{
    return inRange(n) ? (this->*useGetters[n])() : 0;
}

BitSelector& BitSelector::enableBit(int n, int flag)
{
    return inRange(n) ? (this->*bitSetters[n])(flag) : *this;
}

BitSelector& BitSelector::enableUse(int n, int flag)
{
    return inRange(n) ? (this->*useSetters[n])(flag) : *this;
}

int32_t BitSelector::andMask() const
{
    return andMask_;
}

BitSelector& BitSelector::setAndMask(int32_t value)
{
    changeMask(andMask_, value, &BitSelector::setAndMaskText, andMaskId);
    return *this;
}

int32_t BitSelector::orMask() const
{
    return orMask_;
}

BitSelector& BitSelector::setOrMask(int32_t value)
{
    changeMask(orMask_, value, &BitSelector::setOrMaskText, orMaskId);
    return *this;
}

// On a change: store, set the text through its setter, signal the mask.
void BitSelector::changeMask(int32_t& mask, int32_t value,
                             BitSelector& (BitSelector::*setText)(const std::string&),
                             INotificationId id)
{
    // An equal value also skips the text, so a text set directly stays as it is until the mask
    // really changes.
    if (value == mask)
        return;
    mask = value;
    (this->*setText)(IStringConv::hexText(value));
    notifyObservers(id);
}

const std::string& BitSelector::andMaskText() const
{
    return andMaskText_;
}

BitSelector& BitSelector::setAndMaskText(const std::string& text)
{
    // Setting a text leaves andMask untouched; the two agree only when the mask setter formed the
    // text.
    changeValue(andMaskText_, text, andMaskTextId);
    return *this;
}

const std::string& BitSelector::orMaskText() const
{
    return orMaskText_;
}

BitSelector& BitSelector::setOrMaskText(const std::string& text)
{
    changeValue(orMaskText_, text, orMaskTextId);
    return *this;
}
