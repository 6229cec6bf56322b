/*
 * Holds the card being edited as notifying attributes and moves them to and from the 2048-byte
 * card image held in records_. init reads the configuration file, builds the four base antenna
 * lists from it, makes a default image and decodes it into the attributes; loading a card file
 * copies its two records into records_ and decodes them, and saving encodes the attributes into a
 * fresh records_ and seals it with both CRCs. Setting an antenna count rebuilds that port's shown
 * list from its base list, and decoding then copies the card's names and masks back into the base
 * lists. Paired flags keep each other negated, and the destructor stops and joins the transfer
 * thread before the model goes.
 */
#include <model/KT840TypeLogic.hpp>

#include <model/AdCtrl.hpp>
#include <model/AntennaFields.hpp>
#include <model/CardDefaults.hpp>
#include <model/CardFile.hpp>
#include <model/KT840TypeLogicImpl.hpp>
#include <model/NameObject.hpp>
#include <model/TransferThread.hpp>

#include <parts/IVBMiscellaneousIds.hpp>
#include <text/IStringConv.hpp>
#include <vrtools/VrIniFile.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

using namespace card;

namespace
{

// ---- Per-port accessors ----------------------------------------------------
struct PortMembers
{
    // Member pointers for one port's accessors, so that loops over ports 1 to 4 can call the
    // port-numbered members.
    AntListPtr (KT840TypeLogic::*antList)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntList)(AntListPtr);
    AntListPtr (KT840TypeLogic::*baseAntList)() const;
    int32_t (KT840TypeLogic::*antCount)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntCount)(int32_t);
    const std::string& (KT840TypeLogic::*antTitle)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntTitle)(const std::string&);
    int32_t (KT840TypeLogic::*antChL)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntChL)(int32_t);
    int32_t (KT840TypeLogic::*antChH)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntChH)(int32_t);
    const std::string& (KT840TypeLogic::*antAdrL)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntAdrL)(const std::string&);
    const std::string& (KT840TypeLogic::*antAdrH)() const;
    KT840TypeLogic& (KT840TypeLogic::*setAntAdrH)(const std::string&);
    int32_t (KT840TypeLogic::*isAnt2Byte)() const;
    KT840TypeLogic& (KT840TypeLogic::*enableAnt2Byte)(int32_t);
};

#define KT840_PORT(n)                                                                              \
    PortMembers                                                                                    \
    {                                                                                              \
        &KT840TypeLogic::antList##n, &KT840TypeLogic::setAntList##n,                               \
            &KT840TypeLogic::baseAntList##n, &KT840TypeLogic::antCount##n,                         \
            &KT840TypeLogic::setAntCount##n, &KT840TypeLogic::antTitle##n,                         \
            &KT840TypeLogic::setAntTitle##n, &KT840TypeLogic::antCh##n##l,                         \
            &KT840TypeLogic::setAntCh##n##l, &KT840TypeLogic::antCh##n##h,                         \
            &KT840TypeLogic::setAntCh##n##h, &KT840TypeLogic::antAdr##n##l,                        \
            &KT840TypeLogic::setAntAdr##n##l, &KT840TypeLogic::antAdr##n##h,                       \
            &KT840TypeLogic::setAntAdr##n##h, &KT840TypeLogic::isAnt2Byte##n,                      \
            &KT840TypeLogic::enableAnt2Byte##n                                                     \
    }
// Indexed by port minus one.
const std::array<PortMembers, kPortCount> kPorts = {KT840_PORT(1), KT840_PORT(2), KT840_PORT(3),
                                                    KT840_PORT(4)};
#undef KT840_PORT

const PortMembers& port(int p)
{
    // at() throws std::out_of_range for a port outside 1 to 4.
    return kPorts.at(std::size_t(p - 1));
}

// The AdCtrl values of one control, in card order.
struct ControlMembers
{
    // In the order of the Control enum, so index c matches controlOffset(axis, c).
    std::array<int32_t (AdCtrl::*)() const, kControlCount> get;
    std::array<AdCtrl& (AdCtrl::*)(int32_t), kControlCount> set;
};
#define KT840_CONTROL(n)                                                                           \
    ControlMembers                                                                                 \
    {                                                                                              \
        {&AdCtrl::smd##n, &AdCtrl::mhd##n, &AdCtrl::nd##n,  &AdCtrl::sd##n,  &AdCtrl::ss##n,       \
         &AdCtrl::od##n,  &AdCtrl::ors##n, &AdCtrl::ols##n, &AdCtrl::mot##n, &AdCtrl::mmhl##n},    \
        {                                                                                          \
            &AdCtrl::setSmd##n, &AdCtrl::setMhd##n, &AdCtrl::setNd##n, &AdCtrl::setSd##n,          \
                &AdCtrl::setSs##n, &AdCtrl::setOd##n, &AdCtrl::setOrs##n, &AdCtrl::setOls##n,      \
                &AdCtrl::setMot##n, &AdCtrl::setMmhl##n                                            \
        }                                                                                          \
    }
const std::array<ControlMembers, kAxisCount> kControls = {KT840_CONTROL(1), KT840_CONTROL(2),
                                                          KT840_CONTROL(3)};
#undef KT840_CONTROL

// ---- Conversions (C locale) ------------------------------------------------
uint16_t word(int32_t value)
{
    // Keeps the low 16 bits: -1 gives 0xFFFF, 70000 gives 4464.
    return static_cast<uint16_t>(static_cast<uint32_t>(value));
}
uint8_t byte(int32_t value)
{
    // Keeps the low 8 bits: 300 gives 44, -1 gives 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(value));
}
uint8_t hexByte(std::string_view text)
{
    // The low 8 bits of what IStringConv::x2d gives for the text; encodeImage stores address and
    // clock texts with it.
    return static_cast<uint8_t>(IStringConv::x2d(text));
}
std::string byteText(uint8_t value)
{
    // The text form decodeImage gives address and clock bytes, paired with hexByte on encoding.
    return IStringConv::d2x(uint32_t{value});
}
AntEntryPtr newEntry()
{
    // Notification is enabled before the entry is filled, so the setters that fill it signal.
    auto entry = std::make_shared<NameObject>();
    entry->enableNotification();
    return entry;
}

// The system's text for an errno value (safe on any thread).
const char* systemError(int code)
{
    // strerrordesc_np gives nullptr for a code it does not know, so a fixed text stands in.
    const char* text = strerrordesc_np(code);
    return text != nullptr ? text : "unknown error";
}

} // namespace

// ---- Construction -----------------------------------------------------------

KT840TypeLogic::KT840TypeLogic() : KT840TypeLogic(Poster{}) {}

// impl_ is made first and given this part before anything can signal; alive_ is a shared flag that
// steps still queued on the thread can see.
KT840TypeLogic::KT840TypeLogic(Poster poster)
    : impl_(std::make_unique<KT840TypeLogicImpl>()), poster_(std::move(poster)),
      thread_(std::make_unique<TransferThread>()), alive_(std::make_shared<bool>(true))
{
    impl_->setPart(this);
}

KT840TypeLogic::~KT840TypeLogic()
{
    // The thread is stopped and joined while the model and its members still exist.
    stopTransfer();
}

void KT840TypeLogic::stopTransfer()
{
    stopping_ = true; // no transfer starts afterwards
    *alive_ = false;  // steps still queued are dropped
    thread_->stop();  // honoured between polls
    // Waits until the thread has ended, so no step of it runs after this returns.
    thread_->join();
}

KT840TypeLogic& KT840TypeLogic::initializePart()
{
    // Signals only readyId; no value changes.
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::setPoster(Poster poster)
{
    // Replaces the poster that was given to the constructor.
    poster_ = std::move(poster);
    return *this;
}

// ---- Accessors ----------------------------------------------------------------

#define KT840_GET_VALUE(kind, name, Name)                                                          \
    KT840TypeLogic::ValueOf::kind KT840TypeLogic::name() const                                     \
    {                                                                                              \
        return name##_;                                                                            \
    }
#define KT840_GET_REF(kind, name, Name)                                                            \
    const std::string& KT840TypeLogic::name() const                                                \
    {                                                                                              \
        return name##_;                                                                            \
    }
#define KT840_GET_FLAG(kind, name, Name)                                                           \
    int32_t KT840TypeLogic::is##Name() const                                                       \
    {                                                                                              \
        return name##_;                                                                            \
    }
// List, control, count, number and float attributes return their value, text and file attributes a
// reference, and the flag kinds an is-prefixed int32_t getter.
#define KT840_GET_LIST KT840_GET_VALUE
#define KT840_GET_ADCTRL KT840_GET_VALUE
#define KT840_GET_COUNT KT840_GET_VALUE
#define KT840_GET_INT KT840_GET_VALUE
#define KT840_GET_FLOAT KT840_GET_VALUE
#define KT840_GET_TEXT KT840_GET_REF
#define KT840_GET_FILE KT840_GET_REF
#define KT840_GET_LEAD KT840_GET_FLAG
#define KT840_GET_FOLLOW KT840_GET_FLAG
#define KT840_GET_USED KT840_GET_FLAG
#define KT840_GET_READY KT840_GET_FLAG
#define KT840_GET(kind, name, Name) KT840_GET_##kind(kind, name, Name)
// One getter per attribute of the list.
KT840TYPELOGIC_ATTRIBUTES(KT840_GET)
#undef KT840_GET
#undef KT840_GET_VALUE
#undef KT840_GET_REF
#undef KT840_GET_FLAG
#undef KT840_GET_LIST
#undef KT840_GET_ADCTRL
#undef KT840_GET_COUNT
#undef KT840_GET_INT
#undef KT840_GET_FLOAT
#undef KT840_GET_TEXT
#undef KT840_GET_FILE
#undef KT840_GET_LEAD
#undef KT840_GET_FOLLOW
#undef KT840_GET_USED
#undef KT840_GET_READY

// The setter rule; the exceptions are written out below.
#define KT840_SET_VALUE(kind, name, Name)                                                          \
    KT840TypeLogic& KT840TypeLogic::set##Name(ValueOf::kind value)                                 \
    {                                                                                              \
        changeValue(name##_, std::move(value), name##Id);                                          \
        return *this;                                                                              \
    }
#define KT840_SET_TEXT(kind, name, Name)                                                           \
    KT840TypeLogic& KT840TypeLogic::set##Name(const std::string& value)                            \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
#define KT840_SET_FLAG(kind, name, Name)                                                           \
    KT840TypeLogic& KT840TypeLogic::enable##Name(int32_t value)                                    \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
#define KT840_SET_NONE(kind, name, Name)
#define KT840_SET_LIST KT840_SET_VALUE
#define KT840_SET_ADCTRL KT840_SET_VALUE
#define KT840_SET_INT KT840_SET_VALUE
#define KT840_SET_FLOAT KT840_SET_VALUE
#define KT840_SET_COUNT KT840_SET_NONE
#define KT840_SET_FILE KT840_SET_NONE
#define KT840_SET_LEAD KT840_SET_NONE
#define KT840_SET_FOLLOW KT840_SET_NONE
#define KT840_SET_USED KT840_SET_NONE
#define KT840_SET_READY KT840_SET_NONE
#define KT840_SET(kind, name, Name) KT840_SET_##kind(kind, name, Name)
KT840TYPELOGIC_ATTRIBUTES(KT840_SET)
#undef KT840_SET
#undef KT840_SET_VALUE
#undef KT840_SET_TEXT
#undef KT840_SET_FLAG
#undef KT840_SET_NONE
#undef KT840_SET_LIST
#undef KT840_SET_ADCTRL
#undef KT840_SET_INT
#undef KT840_SET_FLOAT
#undef KT840_SET_COUNT
#undef KT840_SET_FILE
#undef KT840_SET_LEAD
#undef KT840_SET_FOLLOW
#undef KT840_SET_USED
#undef KT840_SET_READY

// Exclusive pairs: the leading side stores without comparing, sets the
// following side to the negation and signals on every call; the following
// side acts only on a change and sets the leading side to the negation.
KT840TypeLogic& KT840TypeLogic::enableLeading(int32_t& field, int32_t value,
                                              KT840TypeLogic& (KT840TypeLogic::*follow)(int32_t),
                                              INotificationId id)
{
    // Stored without a check, so every call runs the follow call and signals.
    field = value;
    (this->*follow)(value == 0 ? 1 : 0);
    notifyObservers(id);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::enableFollowing(int32_t& field, int32_t value,
                                                KT840TypeLogic& (KT840TypeLogic::*lead)(int32_t),
                                                INotificationId id)
{
    // Only a real change acts, which is what ends the mutual calls.
    if (field == value)
        return *this;
    field = value;
    (this->*lead)(value == 0 ? 1 : 0);
    notifyObservers(id);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::enableAxis1AC(int32_t v)
{
    // AC leads and DC follows; setting DC to 1 sets AC to 0 through this pair.
    return enableLeading(axis1AC_, v, &KT840TypeLogic::enableAxis1DC, axis1ACId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis2AC(int32_t v)
{
    return enableLeading(axis2AC_, v, &KT840TypeLogic::enableAxis2DC, axis2ACId);
}
KT840TypeLogic& KT840TypeLogic::enableAxisI2cRemote(int32_t v)
{
    // Remote leads and local follows.
    return enableLeading(axisI2cRemote_, v, &KT840TypeLogic::enableAxisI2cLocal, axisI2cRemoteId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis1DC(int32_t v)
{
    return enableFollowing(axis1DC_, v, &KT840TypeLogic::enableAxis1AC, axis1DCId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis2DC(int32_t v)
{
    return enableFollowing(axis2DC_, v, &KT840TypeLogic::enableAxis2AC, axis2DCId);
}
KT840TypeLogic& KT840TypeLogic::enableAxisI2cLocal(int32_t v)
{
    return enableFollowing(axisI2cLocal_, v, &KT840TypeLogic::enableAxisI2cRemote, axisI2cLocalId);
}

// Used flags: on a change, after their own signal, enable the controls of
// axes 2 and 3.
KT840TypeLogic& KT840TypeLogic::enableUsed(int32_t& field, int32_t value, INotificationId id)
{
    // changeValue is true only on a change; then axis 2 and 3 controls are enabled after this
    // flag's own signal.
    if (changeValue(field, value, id))
        refreshAxisEnabled();
    return *this;
}

KT840TypeLogic& KT840TypeLogic::enableAxis1Used(int32_t v)
{
    return enableUsed(axis1Used_, v, axis1UsedId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis2Used(int32_t v)
{
    return enableUsed(axis2Used_, v, axis2UsedId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis3Used(int32_t v)
{
    return enableUsed(axis3Used_, v, axis3UsedId);
}

void KT840TypeLogic::refreshAxisEnabled()
{
    // Both are set to 1 whatever the used flags now hold.
    enableAxis2Enabled(1);
    enableAxis3Enabled(1);
}

// Ready also drives busy and ends with ioFinishedId when it turns true.
KT840TypeLogic& KT840TypeLogic::enableIoReady(int32_t value)
{
    // Nothing happens when ready keeps its value.
    if (!changeValue(ioReady_, value, ioReadyId))
        return *this;
    // Busy is always the negation of ready.
    enableIoBusy(ioReady_ == 0 ? 1 : 0);
    // Only the change to ready signals ioFinishedId; turning not ready signals just ioReadyId and
    // ioBusyId.
    if (ioReady_ != 0)
        notifyObservers(ioFinishedId);
    return *this;
}

// The file setters load or save first, every time, then store the name.
KT840TypeLogic& KT840TypeLogic::setReadFile(const std::string& value)
{
    // A copy: `value` may refer to a string that the setters run by loading change.
    const std::string name = value;
    // Loads even when the name is unchanged, and a failed load still stores the name.
    loadCardFile(name);
    changeValue(readFile_, name, readFileId);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::setWriteFile(const std::string& value)
{
    const std::string name = value;
    // Saves even when the name is unchanged, and a failed save still stores the name.
    saveCardFile(name);
    changeValue(writeFile_, name, writeFileId);
    return *this;
}

// ---- Antenna lists --------------------------------------------------------------

AntListPtr KT840TypeLogic::baseAntList1() const
{
    // Ports 1 to 4 are slots 0 to 3.
    return baseAntList_[0];
}
AntListPtr KT840TypeLogic::baseAntList2() const
{
    return baseAntList_[1];
}
AntListPtr KT840TypeLogic::baseAntList3() const
{
    return baseAntList_[2];
}
AntListPtr KT840TypeLogic::baseAntList4() const
{
    return baseAntList_[3];
}

AntListPtr KT840TypeLogic::antList(int p) const
{
    // These per-port forms throw std::out_of_range for a port outside 1 to 4.
    return (this->*port(p).antList)();
}
AntListPtr KT840TypeLogic::baseAntList(int p) const
{
    return (this->*port(p).baseAntList)();
}
int32_t KT840TypeLogic::antCount(int p) const
{
    return (this->*port(p).antCount)();
}
KT840TypeLogic& KT840TypeLogic::setAntCount(int p, int32_t value)
{
    return (this->*port(p).setAntCount)(value);
}
KT840TypeLogic& KT840TypeLogic::setAntList(int p, AntListPtr list)
{
    return (this->*port(p).setAntList)(std::move(list));
}
INotificationId KT840TypeLogic::antListId(int p)
{
    static constexpr std::array<INotificationId, kPortCount> ids = {antList1Id, antList2Id,
                                                                    antList3Id, antList4Id};
    // at() throws for a port outside 1 to 4.
    return ids.at(std::size_t(p - 1));
}
INotificationId KT840TypeLogic::antCountId(int p)
{
    static constexpr std::array<INotificationId, kPortCount> ids = {antCount1Id, antCount2Id,
                                                                    antCount3Id, antCount4Id};
    return ids.at(std::size_t(p - 1));
}

// A count change rebuilds the port's shown list from its base list; the
// list's event comes before the count's.
KT840TypeLogic& KT840TypeLogic::changeAntCount(int p, int32_t& field, int32_t value,
                                               INotificationId id)
{
    // An unchanged count neither rebuilds the list nor signals.
    if (field == value)
        return *this;
    field = value;
    // Signals the list's id through the port's setter before the count's id below.
    setAntList(p, makeAntList(value, baseAntList(p)));
    notifyObservers(id);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::setAntCount1(int32_t v)
{
    return changeAntCount(1, antCount1_, v, antCount1Id);
}
KT840TypeLogic& KT840TypeLogic::setAntCount2(int32_t v)
{
    return changeAntCount(2, antCount2_, v, antCount2Id);
}
KT840TypeLogic& KT840TypeLogic::setAntCount3(int32_t v)
{
    return changeAntCount(3, antCount3_, v, antCount3Id);
}
KT840TypeLogic& KT840TypeLogic::setAntCount4(int32_t v)
{
    return changeAntCount(4, antCount4_, v, antCount4Id);
}

AntListPtr KT840TypeLogic::makeAntList(int32_t count, const AntListPtr& base)
{
    const AntListPtr from = base; // held while observers run
    auto list = std::make_shared<AntList>();
    // A null base gives an empty list.
    const std::size_t available = from ? from->size() : 0;
    // The list holds min(count, base size) entries: count 5 on a base of 12 gives entries 0 to 4,
    // count 20 gives 12, a count of 0 or less none.
    for (int32_t i = 0; i < count && std::size_t(i) < available; ++i)
    {
        const NameObject& source = *(*from)[std::size_t(i)];
        AntEntryPtr entry = newEntry();
        // Numbered by position, so entry i is slot i of the base list.
        entry->setNr(i);
        AntennaFields::of(source).applyTo(*entry);
        list->push_back(std::move(entry));
    }
    return list;
}

void KT840TypeLogic::updateAntEntry(const AntListPtr& list, const NameObject& entry)
{
    // A held copy, so the list lives while observers of the entries run.
    const AntListPtr target = list;
    if (!target)
        return;
    // Copied first: an observer may change the entry while the copies run.
    const int32_t nr = entry.nr();
    const AntennaFields fields = AntennaFields::of(entry);
    // Every element with the same nr gets the fields; with no match nothing changes.
    for (const AntEntryPtr& element : *target)
        if (element->nr() == nr)
            fields.applyTo(*element);
}

void KT840TypeLogic::updateAntList(const AntListPtr& target, const AntListPtr& source)
{
    const AntListPtr into = target, from = source;
    if (!into || !from)
        return;
    // Each source entry is copied into the target entries of the same nr; entries of the target
    // with no match in the source keep their fields.
    for (const AntEntryPtr& element : *from)
        updateAntEntry(into, *element);
}

// ---- Configuration file and new-card defaults ----------------------------------

AntListPtr KT840TypeLogic::loadAntList(int32_t count, const std::string& sectionName,
                                       const std::string& shortKey, const std::string& longKey,
                                       const std::string& andKey, const std::string& orKey)
{
    // count entries numbered 0 to count - 1, each filled by readAntenna from the named section of
    // the configuration file.
    auto list = std::make_shared<AntList>();
    const VrIniFile::Section* section = findSection(iniFile_.get(), sectionName);
    const AntennaKeys keys{shortKey, longKey, andKey, orKey};
    for (int32_t n = 0; n < count; ++n)
    {
        AntEntryPtr entry = newEntry();
        entry->setNr(n);
        readAntenna(section, n, keys).applyTo(*entry);
        list->push_back(std::move(entry));
    }
    return list;
}

// The names and masks come from the base lists, which init has just read
// from the file; before init from the built-in names.
void KT840TypeLogic::loadCardDefaults()
{
    // One set of antenna fields per port, fed to withCardDefaults.
    PortAntennas antennas;
    for (int p = 1; p <= kPortCount; ++p)
    {
        auto& fields = antennas[std::size_t(p - 1)];
        // A port with a base list gives all its entries, however many; one without gives the 12
        // slots read from the file.
        if (const AntListPtr base = baseAntList(p))
            for (const AntEntryPtr& entry : *base)
                fields.push_back(AntennaFields::of(*entry));
        else
            for (int n = 0; n < kAntennaSlots; ++n)
                fields.push_back(
                    readAntenna(findSection(iniFile_.get(), antennaSection(p)), n, kAntennaKeys));
    }
    // records_ becomes the image withCardDefaults builds from the current records, the
    // configuration file and these fields.
    records_ = withCardDefaults(records_, iniFile_.get(), antennas);
}

// ---- Codec ------------------------------------------------------------------------

void KT840TypeLogic::decodeImage()
{
    // A copy: observers of the setters may encode or load in the meantime.
    const CardImage r = records_;

    // 16-bit fields are read signed, so a stored 0xFFFF becomes -1.
    setPortCount(r.getS16(kCfgPortCount));

    const uint32_t flags = r.getU32(kCfgFlags);
    enableAxis1Used((flags & kFlagAxis1Used) ? 1 : 0);
    enableAxis2Used((flags & kFlagAxis2Used) ? 1 : 0);
    enableAxis3Used((flags & kFlagAxis3Used) ? 1 : 0);

    // Only a stored 2 means AC; any other value sets DC through the paired setters.
    enableAxis1AC(r.getS16(kCfgAxis1Drive) == kDriveAC ? 1 : 0);
    enableAxis2AC(r.getS16(kCfgAxis2Drive) == kDriveAC ? 1 : 0);
    // A stored 0 means the remote bus, any other value local.
    enableAxisI2cRemote(r.getS16(kCfgAxisI2cLocal) == 0 ? 1 : 0);

    // The counts go first; each change rebuilds the shown list from the base list, and the loop
    // below then replaces that list with the card's entries.
    for (int p = 1; p <= kPortCount; ++p)
        setAntCount(p, r.getS16(antCountOffset(p)));

    for (int p = 1; p <= kPortCount; ++p)
    {
        auto list = std::make_shared<AntList>();
        // At most 12 entries; a count of 0 or less gives an empty list.
        for (int32_t nr = 0; nr < antCount(p) && nr < kAntennaSlots; ++nr)
        {
            const uint16_t andMask = r.getU16(andMaskOffset(p, nr));
            const uint16_t orMask = r.getU16(orMaskOffset(p, nr));
            AntEntryPtr entry = newEntry();
            entry->setNr(nr);
            entry->setShortName(r.getText(shortNameOffset(p, nr), kNameShortWidth));
            entry->setLongName(r.getText(longNameOffset(p, nr), kNameLongWidth));
            // Low byte to mask 1, high byte to mask 2: 0x1234 gives 0x34 and 0x12.
            entry->setAndMask1(andMask & 0xFF);
            entry->setAndMask2(andMask >> 8);
            entry->setOrMask1(orMask & 0xFF);
            entry->setOrMask2(orMask >> 8);
            list->push_back(std::move(entry));
        }
        const AntListPtr shown = std::move(list);
        // The card's entries become the shown list first.
        setAntList(p, shown);
        // Then base entries with the same nr take the card's names and masks, so a later count
        // change rebuilds from what the card held.
        updateAntList(baseAntList(p), shown);
    }

    for (int p = 1; p <= kPortCount; ++p)
        (this->*port(p).setAntTitle)(r.getText(portTitleOffset(p), kCfgPortTitleWidth));

    for (int p = 1; p <= kPortCount; ++p)
    {
        // Channels are passed as byte values, addresses as text made by byteText.
        const PortMembers& m = port(p);
        (this->*m.setAntChL)(r.getU8(portChannelLowOffset(p)));
        (this->*m.setAntChH)(r.getU8(portChannelHighOffset(p)));
        (this->*m.setAntAdrL)(byteText(r.getU8(portAddressLowOffset(p))));
        (this->*m.setAntAdrH)(byteText(r.getU8(portAddressHighOffset(p))));
        (this->*m.enableAnt2Byte)(r.getS16(port2ByteOffset(p)));
    }

    // The mast values are written only when an AdCtrl part exists; the calibration values are set
    // either way.
    AdCtrl* ad = adCtrl();
    setCalRot1Pos0(r.getS16(kCfgRot1Pos0));
    setCalRot1Pos360(r.getS16(kCfgRot1Pos360));
    setCalRot1Park(r.getF32(kCfgRot1Park));
    enableCalRot1Calibrated(r.getS16(kCfgRot1Calibrated));
    setCalRot2Pos0(r.getS16(kCfgRot2Pos0));
    setCalRot2Pos360(r.getS16(kCfgRot2Pos360));
    setCalRot2Park(r.getF32(kCfgRot2Park));
    enableCalRot2Calibrated(r.getS16(kCfgRot2Calibrated));
    setCalRot3Pos0(r.getS16(kCfgRot3Pos0));
    setCalRot3Pos360(r.getS16(kCfgRot3Pos360));
    if (ad)
    {
        ad->setMas_MaxCM(r.getS16(kCfgMastMaxCM));
        ad->setMas_MinCM(r.getS16(kCfgMastMinCM));
        ad->setMas_MonCM(r.getS16(kCfgMastMonCM));
        ad->setMas_WMiCM(r.getS16(kCfgMastWMiCM));
    }
    enableCalRot3Calibrated(r.getS16(kCfgRot3Calibrated));

    // Without an AdCtrl part there is nothing to receive its values.
    ad = adCtrl();
    if (!ad)
        return;
    // Thirty values: ten per axis in Control order.
    for (int axis = 1; axis <= kAxisCount; ++axis)
        for (int c = 0; c < kControlCount; ++c)
            (ad->*kControls[std::size_t(axis - 1)].set[std::size_t(c)])(
                r.getS16(controlOffset(axis, Control(c))));
    ad->setCal_pw(r.getS16(kCfgCalPassword));
    ad->setI2c_clk1(byteText(r.getU8(kCfgI2cClk1)));
    ad->setI2c_clk2(byteText(r.getU8(kCfgI2cClk2)));
    ad->setCrd_delay(r.getS16(kCfgCrdDelay));
    ad->setLcd_time(r.getS16(kCfgLcdTime));
    ad->setAzi_lr(r.getS16(kCfgAziLr));
    ad->setPol_lr(r.getS16(kCfgPolLr));
    ad->setMas_lr(r.getS16(kCfgMasLr));
}

void KT840TypeLogic::encodeImage()
{
    // Starting from zero, every byte not written below stays zero, including the CRC words and the
    // bytes outside the two records.
    CardImage r; // all zero

    r.put16(kCfgPortCount, word(portCount()));
    r.put16(kCfgAxis1Drive, isAxis1AC() ? kDriveAC : kDriveDC);
    r.put16(kCfgAxis2Drive, isAxis2AC() ? kDriveAC : kDriveDC);
    // The local flag itself is stored, 1 local and 0 remote, as decodeImage reads it.
    r.put16(kCfgAxisI2cLocal, word(isAxisI2cLocal()));
    for (int p = 1; p <= kPortCount; ++p)
        r.put16(antCountOffset(p), word(antCount(p)));

    for (int p = 1; p <= kPortCount; ++p)
    {
        const PortMembers& m = port(p);
        // Channel values keep their low 8 bits; addresses go through hexByte.
        r.putU8(portChannelLowOffset(p), byte((this->*m.antChL)()));
        r.putU8(portChannelHighOffset(p), byte((this->*m.antChH)()));
        r.putU8(portAddressLowOffset(p), hexByte((this->*m.antAdrL)()));
        r.putU8(portAddressHighOffset(p), hexByte((this->*m.antAdrH)()));
        r.put16(port2ByteOffset(p), word((this->*m.isAnt2Byte)()));
    }

    const int32_t ports = portCount();
    // Counts 1 to 3 have their own bit; 4 and any other count, 0 or 5 included, set kFlagPorts4.
    uint32_t flags = ports == 1   ? kFlagPorts1
                     : ports == 2 ? kFlagPorts2
                     : ports == 3 ? kFlagPorts3
                                  : kFlagPorts4;
    flags |= isAnt2Enabled() ? kFlagAnt2On : kFlagAnt2Off;
    int32_t used = 0;
    // A used axis counts once and adds its used bit, the any-axis bit and its drive bits. Axis 1
    // used on AC with axis 3 used gives used 2 and flags Axis1Used, AnyAxis, Axis1AC and
    // Axis3Used.
    auto addAxis = [&](int32_t inUse, uint32_t usedBit, uint32_t driveBits)
    {
        if (!inUse)
            return;
        ++used;
        flags |= usedBit | kFlagAnyAxis | driveBits;
    };
    addAxis(isAxis1Used(), kFlagAxis1Used,
            (isAxis1AC() ? kFlagAxis1AC : 0u) | (isAxis1DC() ? kFlagAxis1DC : 0u));
    addAxis(isAxis2Used(), kFlagAxis2Used,
            (isAxis2AC() ? kFlagAxis2AC : 0u) | (isAxis2DC() ? kFlagAxis2DC : 0u));
    // Axis 3 has no drive bits.
    addAxis(isAxis3Used(), kFlagAxis3Used, 0u);
    // The count of used axes, 0 to 3.
    r.put16(kCfgAxesUsed, word(used));
    r.put32(kCfgFlags, flags);

    // The shown lists, up to the first entry at or beyond the count; only
    // slots 0 to 11 exist.
    for (int p = 1; p <= kPortCount; ++p)
    {
        const AntListPtr list = antList(p);
        if (!list)
            continue;
        const int32_t count = antCount(p);
        for (const AntEntryPtr& entry : *list)
        {
            // The first entry with nr at or beyond the count ends the port: with count 3 and nrs
            // 0, 1, 5, 2, only 0 and 1 are written.
            const int32_t n = entry->nr();
            if (!(n < count))
                break;
            // A negative nr passes the count test, so it and any nr of 12 or more are skipped
            // here.
            if (n < 0 || n >= kAntennaSlots)
                continue;
            AntennaFields::of(*entry).putInto(r, p, n);
        }
    }

    // Padded to 2 characters by leftJustify; putText cuts longer titles to 2.
    for (int p = 1; p <= kPortCount; ++p)
        r.putText(portTitleOffset(p), kCfgPortTitleWidth,
                  IStringConv::leftJustify((this->*port(p).antTitle)(), kCfgPortTitleWidth));

    r.put16(kCfgRot1Pos0, word(calRot1Pos0()));
    r.put16(kCfgRot1Pos360, word(calRot1Pos360()));
    r.putF32(kCfgRot1Park, calRot1Park());
    r.put16(kCfgRot1Calibrated, word(isCalRot1Calibrated()));
    r.put16(kCfgRot2Pos0, word(calRot2Pos0()));
    r.put16(kCfgRot2Pos360, word(calRot2Pos360()));
    r.putF32(kCfgRot2Park, calRot2Park());
    r.put16(kCfgRot2Calibrated, word(isCalRot2Calibrated()));
    r.put16(kCfgRot3Pos0, word(calRot3Pos0()));
    r.put16(kCfgRot3Pos360, word(calRot3Pos360()));
    r.put16(kCfgRot3Calibrated, word(isCalRot3Calibrated()));

    // Without an AdCtrl part its fields stay zero.
    if (const AdCtrl* ad = adCtrl())
    {
        r.put16(kCfgMastMaxCM, word(ad->mas_MaxCM()));
        r.put16(kCfgMastMinCM, word(ad->mas_MinCM()));
        r.put16(kCfgMastMonCM, word(ad->mas_MonCM()));
        r.put16(kCfgMastWMiCM, word(ad->mas_WMiCM()));
        for (int axis = 1; axis <= kAxisCount; ++axis)
            for (int c = 0; c < kControlCount; ++c)
                r.put16(controlOffset(axis, Control(c)),
                        word((ad->*kControls[std::size_t(axis - 1)].get[std::size_t(c)])()));
        r.put16(kCfgCalPassword, word(ad->cal_pw()));
        r.putU8(kCfgI2cClk1, hexByte(ad->i2c_clk1()));
        r.putU8(kCfgI2cClk2, hexByte(ad->i2c_clk2()));
        r.put16(kCfgLcdTime, word(ad->lcd_time()));
        r.put16(kCfgCrdDelay, word(ad->crd_delay()));
        r.put16(kCfgAziLr, word(ad->azi_lr()));
        r.put16(kCfgPolLr, word(ad->pol_lr()));
        r.put16(kCfgMasLr, word(ad->mas_lr()));
    }

    // These are written as fixed values whatever the model holds.
    r.put16(kCfgI2cPutTries, kI2cPutTriesValue);
    r.put16(kCfgI2cFailDelay, kI2cFailDelayValue);
    r.put16(kCfgPollSleep, kPollSleepValue);
    r.put16(kCfgPollWork, kPollWorkValue);
    r.put16(kCfgConstant, kConstantValue);
    r.put16(kNameConstant, kConstantValue);
    // Length words of both records, 499 and 1163.
    r.put16(kCfgLength, kCfgLengthValue);
    r.put16(kNameLength, kNameLengthValue);

    // records_ changes only here, whole; its CRC words are zero until sealedImage stores them in a
    // copy.
    records_ = r;
}

int KT840TypeLogic::checkImageCrc(const unsigned char* image)
{
    return card::checkImageCrc(image);
}

void KT840TypeLogic::storeImageCrc(unsigned char* image)
{
    card::storeImageCrc(image);
}

CardImage KT840TypeLogic::sealedImage()
{
    // A copy with both CRCs; records_ itself keeps its CRC words as they are.
    CardImage image = records_;
    storeImageCrc(image.data());
    return image;
}

// ---- New card ---------------------------------------------------------------------

void KT840TypeLogic::init()
{
    // While a transfer runs its final step makes the model ready again.
    if (!transferRunning_)
        enableIoReady(1);

    // A missing file keeps the built-in values silently; one that is there
    // but cannot be read is said.
    auto ini = std::make_unique<VrIniFile>(kConfigFileName, 1);
    // read() answers 0 on failure; errno ENOENT, a missing file, is not reported.
    if (ini->read() == 0 && errno != ENOENT)
        std::fprintf(stderr, "%s could not be read (%s): the built-in values are used\n",
                     kConfigFileName, systemError(errno));
    // The file object is kept for loadAntList, loadCardDefaults and the com port below.
    iniFile_ = std::move(ini);

    // Every base list gets all 12 slots, whatever the card counts.
    for (int p = 1; p <= kPortCount; ++p)
        baseAntList_[std::size_t(p - 1)] =
            loadAntList(kAntennaSlots, antennaSection(p), kAntennaKeys.shortKey,
                        kAntennaKeys.longKey, kAntennaKeys.andKey, kAntennaKeys.orKey);

    // The default image is built first and then decoded, so every attribute takes the new card's
    // value.
    loadCardDefaults();
    decodeImage();

    // The built-in port stands unless the Config section gives com_port.
    comPort_ = kDefaultComPort;
    comPort_ = entryValue(findSection(iniFile_.get(), "Config"), "com_port", comPort_);
}

// ---- Files -------------------------------------------------------------------------

// The two records of a whole image; the bytes between and after them stay zero.
void KT840TypeLogic::takeRecords(const CardImage& image)
{
    // Starts all zero, so only bytes 0 to 498 and 768 to 1930 come from `image`.
    CardImage r;
    std::memcpy(r.data() + kConfigOffset, image.data() + kConfigOffset, kConfigSize);
    std::memcpy(r.data() + kNameOffset, image.data() + kNameOffset, kNameSize);
    records_ = r;
}

// "tmp.dat" in the current folder; a failure is said on standard error only.
void KT840TypeLogic::writeTmpFile(const CardImage& image)
{
    // errno is read as writeRawCopy left it on failure.
    if (!card::writeRawCopy(kTmpFileName, image))
        std::fprintf(stderr, "%s could not be written (%s)\n", kTmpFileName, systemError(errno));
}

// A file that is not a whole card with matching CRCs loads nothing and is
// reported.
void KT840TypeLogic::loadCardFile(const std::string& name)
{
    CardImage image;
    // A short, unreadable or non-regular file and a CRC mismatch in either record all end here,
    // leaving records_ and every attribute as they were.
    if (!card::readCardFile(name, image) || !checkImageCrc(image.data()))
    {
        reportError("Open FAILED can't read " + name);
        return;
    }
    // Only the two records are taken, then decoded into the attributes.
    takeRecords(image);
    decodeImage();
}

// Encoded only when the file may be written; a failure leaves the old file
// whole and is reported.
void KT840TypeLogic::saveCardFile(const std::string& name)
{
    // The callback runs only when card::saveCardFile finds the file may be written, so records_ is
    // re-encoded only then.
    const bool saved = card::saveCardFile(name,
                                          [this]
                                          {
                                              encodeImage();
                                              return sealedImage();
                                          });
    // Reported through reportError; per card::saveCardFile the old file stays as it was.
    if (!saved)
        reportError("Save FAILED can't write " + name);
}
