#include <model/KT840TypeLogic.hpp>

#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogicImpl.hpp>
#include <model/NameObject.hpp>
#include <model/TransferThread.hpp>

#include <model/ser_pb.hpp>

#include <parts/INotificationEvent.hpp>
#include <parts/IVBConnection.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <plinth/thread.hpp>
#include <posix/PosixFile.hpp>
#include <text/IStringConv.hpp>
#include <vrtools/VrIniFile.hpp>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace card;

namespace
{

// ---- Per-port accessors ----------------------------------------------------
struct PortMembers
{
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
const std::array<PortMembers, kPortCount> kPorts = {KT840_PORT(1), KT840_PORT(2), KT840_PORT(3),
                                                    KT840_PORT(4)};
#undef KT840_PORT

const PortMembers& port(int p)
{
    return kPorts.at(std::size_t(p - 1));
}

// The AdCtrl values of one control, in card order.
struct ControlMembers
{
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

const char* const kControlKeys[kControlCount] = {"smd", "mhd", "nd",  "sd",  "ss",
                                                 "od",  "ors", "ols", "mot", "mmhl"};

// ---- Conversions (C locale) ------------------------------------------------
uint16_t word(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value));
}
uint8_t byte(int32_t value)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(value));
}
uint8_t hexByte(std::string_view text)
{
    return static_cast<uint8_t>(IStringConv::x2d(text));
}
std::string byteText(uint8_t value)
{
    return IStringConv::d2x(uint32_t{value});
}
int32_t flagValue(int32_t value)
{
    return value != 0 ? 1 : 0;
}

// The value of `key` in `section`, copied; `fallback` when either is missing.
std::string entryValue(const VrIniFile::Section* section, const std::string& key,
                       const std::string& fallback)
{
    if (!section)
        return fallback;
    const VrIniFile::Entry* entry = section->getEntry(key);
    return entry ? std::string(entry->value()) : fallback;
}

const VrIniFile::Section* findSection(const VrIniFile* ini, const std::string& title)
{
    return ini ? ini->getSection(title) : nullptr;
}

AntEntryPtr newEntry()
{
    auto entry = std::make_shared<NameObject>();
    entry->enableNotification();
    return entry;
}

// Built-in values of a new card.
constexpr int32_t kControlDefaults[kControlCount] = {90, 10, 30, 15, 15, 3, 0, 0, 2000, 100};
constexpr int32_t kDelayDefault = 500;
constexpr uint8_t kI2cClockDefault = 24;
constexpr int32_t kLcdTimeDefault = 250;
constexpr int32_t kCrdDelayDefault = 100;
constexpr int32_t kPortCountDefault = 4;
constexpr int32_t kAxesUsedDefault = 2;
constexpr int32_t kAntCountDefault = 4;
constexpr uint32_t kFlagsDefault = 0x30E2;
int32_t builtInPassword()
{
    return IStringConv::asInt32(KT_CALIBRATION_PASSWORD);
}

} // namespace

// What one transfer's worker needs; the worker touches nothing else.
struct KT840TypeLogic::Transfer
{
    bool write = false;
    std::string port;
    CardImage image; // write: the sealed image to send; read: what arrived
    Poster poster;   // empty: the worker runs on the caller and steps run at once
    std::shared_ptr<bool> alive;
    KT840TypeLogic* model = nullptr;
    const std::atomic<bool>* stop = nullptr;

    // Hands a step to the model's thread; it runs only while the model lives.
    void post(std::function<void()> step) const
    {
        auto guarded = [alive = alive, step = std::move(step)]
        {
            if (*alive)
                step();
        };
        if (poster)
            poster(std::move(guarded));
        else
            guarded();
    }
};

// ---- Construction -----------------------------------------------------------

KT840TypeLogic::KT840TypeLogic() : KT840TypeLogic(Poster{}) {}

KT840TypeLogic::KT840TypeLogic(Poster poster)
    : impl_(std::make_unique<KT840TypeLogicImpl>()), poster_(std::move(poster)),
      thread_(std::make_unique<TransferThread>()), alive_(std::make_shared<bool>(true))
{
    impl_->setPart(this);
}

KT840TypeLogic::~KT840TypeLogic()
{
    stopTransfer();
}

void KT840TypeLogic::stopTransfer()
{
    *alive_ = false; // steps still queued are dropped
    thread_->stop(); // honoured between polls
    thread_->join();
}

KT840TypeLogic& KT840TypeLogic::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::setPoster(Poster poster)
{
    poster_ = std::move(poster);
    return *this;
}

// ---- Accessors ----------------------------------------------------------------

#define KT840_GET_VALUE(kind, name, Name)                                                          \
    KT840_TYPE_##kind KT840TypeLogic::name() const                                                 \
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
KT840TYPELOGIC_ATTRIBUTES(KT840_GET)
#undef KT840_GET

// The setter rule; the exceptions are written out below.
#define KT840_SET_VALUE(kind, name, Name)                                                          \
    KT840TypeLogic& KT840TypeLogic::set##Name(KT840_TYPE_##kind value)                             \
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

// Exclusive pairs: the leading side stores without comparing, sets the
// following side to the negation and signals on every call; the following
// side acts only on a change and sets the leading side to the negation.
KT840TypeLogic& KT840TypeLogic::enableLeading(int32_t& field, int32_t value,
                                              KT840TypeLogic& (KT840TypeLogic::*follow)(int32_t),
                                              INotificationId id)
{
    field = value;
    (this->*follow)(value == 0 ? 1 : 0);
    notifyObservers(id);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::enableFollowing(int32_t& field, int32_t value,
                                                KT840TypeLogic& (KT840TypeLogic::*lead)(int32_t),
                                                INotificationId id)
{
    if (field == value)
        return *this;
    field = value;
    (this->*lead)(value == 0 ? 1 : 0);
    notifyObservers(id);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::enableAxis1AC(int32_t v)
{
    return enableLeading(axis1AC_, v, &KT840TypeLogic::enableAxis1DC, axis1ACId);
}
KT840TypeLogic& KT840TypeLogic::enableAxis2AC(int32_t v)
{
    return enableLeading(axis2AC_, v, &KT840TypeLogic::enableAxis2DC, axis2ACId);
}
KT840TypeLogic& KT840TypeLogic::enableAxisI2cRemote(int32_t v)
{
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
    enableAxis2Enabled(1);
    enableAxis3Enabled(1);
}

// Ready also drives busy and ends with ioFinishedId when it turns true.
KT840TypeLogic& KT840TypeLogic::enableIoReady(int32_t value)
{
    if (!changeValue(ioReady_, value, ioReadyId))
        return *this;
    enableIoBusy(ioReady_ == 0 ? 1 : 0);
    if (ioReady_ != 0)
        notifyObservers(ioFinishedId);
    return *this;
}

// The file setters load or save first, every time, then store the name.
KT840TypeLogic& KT840TypeLogic::setReadFile(const std::string& value)
{
    const std::string name = value;
    loadCardFile(name);
    changeValue(readFile_, name, readFileId);
    return *this;
}

KT840TypeLogic& KT840TypeLogic::setWriteFile(const std::string& value)
{
    const std::string name = value;
    saveCardFile(name);
    changeValue(writeFile_, name, writeFileId);
    return *this;
}

// ---- Antenna lists --------------------------------------------------------------

AntListPtr KT840TypeLogic::baseAntList1() const
{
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

// A count change rebuilds the port's shown list from its base list; the
// list's event comes before the count's.
KT840TypeLogic& KT840TypeLogic::changeAntCount(int p, int32_t& field, int32_t value,
                                               INotificationId id)
{
    if (field == value)
        return *this;
    field = value;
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
    const std::size_t available = from ? from->size() : 0;
    for (int32_t i = 0; i < count && std::size_t(i) < available; ++i)
    {
        const NameObject& source = *(*from)[std::size_t(i)];
        AntEntryPtr entry = newEntry();
        entry->setNr(i);
        entry->setShortName(source.shortName());
        entry->setLongName(source.longName());
        entry->setAndMask1(source.andMask1());
        entry->setOrMask1(source.orMask1());
        entry->setAndMask2(source.andMask2());
        entry->setOrMask2(source.orMask2());
        list->push_back(std::move(entry));
    }
    return list;
}

void KT840TypeLogic::updateAntEntry(const AntListPtr& list, const NameObject& entry)
{
    const AntListPtr target = list;
    if (!target)
        return;
    // Copied first: an observer may change the entry while the copies run.
    const int32_t nr = entry.nr();
    const std::string shortName = entry.shortName();
    const std::string longName = entry.longName();
    const int32_t andMask1 = entry.andMask1(), orMask1 = entry.orMask1();
    const int32_t andMask2 = entry.andMask2(), orMask2 = entry.orMask2();
    for (const AntEntryPtr& element : *target)
    {
        if (element->nr() != nr)
            continue;
        element->setShortName(shortName);
        element->setLongName(longName);
        element->setAndMask1(andMask1);
        element->setOrMask1(orMask1);
        element->setAndMask2(andMask2);
        element->setOrMask2(orMask2);
    }
}

void KT840TypeLogic::updateAntList(const AntListPtr& target, const AntListPtr& source)
{
    const AntListPtr into = target, from = source;
    if (!into || !from)
        return;
    for (const AntEntryPtr& element : *from)
        updateAntEntry(into, *element);
}

// ---- Configuration file and new-card defaults ----------------------------------

AntListPtr KT840TypeLogic::loadAntList(int32_t count, const std::string& sectionName,
                                       const std::string& shortKey, const std::string& longKey,
                                       const std::string& andKey, const std::string& orKey)
{
    auto list = std::make_shared<AntList>();
    const VrIniFile::Section* section = findSection(iniFile_.get(), sectionName);
    for (int32_t n = 0; n < count; ++n)
    {
        const std::string k = std::to_string(n + 1);
        AntEntryPtr entry = newEntry();
        entry->setNr(n);
        const std::string longName = entryValue(section, longKey + k, k);
        const std::string shortName = entryValue(section, shortKey + k, k);
        const std::string andLow = entryValue(section, andKey + k + "l", "0xff");
        const std::string andHigh = entryValue(section, andKey + k + "h", "0xff");
        const std::string orLow = entryValue(section, orKey + k + "l", "0x00");
        const std::string orHigh = entryValue(section, orKey + k + "h", "0x00");
        entry->setShortName(shortName);
        entry->setLongName(longName);
        entry->setAndMask1(int32_t(IStringConv::x2d(andLow)));
        entry->setOrMask1(int32_t(IStringConv::x2d(orLow)));
        entry->setAndMask2(int32_t(IStringConv::x2d(andHigh)));
        entry->setOrMask2(int32_t(IStringConv::x2d(orHigh)));
        list->push_back(std::move(entry));
    }
    return list;
}

void KT840TypeLogic::loadCardDefaults()
{
    CardImage r = records_; // fields without a default keep their values
    const VrIniFile* ini = iniFile_.get();
    auto decimal = [](const std::string& text) { return IStringConv::asInt32(text); };
    // Each key of a section, when present, converted into its field.
    auto put16 = [&](const VrIniFile::Section* s, const char* key, std::size_t offset)
    {
        if (const VrIniFile::Entry* e = s ? s->getEntry(key) : nullptr)
            r.put16(offset, word(decimal(e->value())));
    };
    auto put8 = [&](const VrIniFile::Section* s, const char* key, std::size_t offset)
    {
        if (const VrIniFile::Entry* e = s ? s->getEntry(key) : nullptr)
            r.putU8(offset, byte(decimal(e->value())));
    };
    auto putHex8 = [&](const VrIniFile::Section* s, const char* key, std::size_t offset)
    {
        if (const VrIniFile::Entry* e = s ? s->getEntry(key) : nullptr)
            r.putU8(offset, hexByte(e->value()));
    };
    auto putReal = [&](const VrIniFile::Section* s, const char* key, std::size_t offset)
    {
        if (const VrIniFile::Entry* e = s ? s->getEntry(key) : nullptr)
            r.putF32(offset, IStringConv::toFloat(IStringConv::asDouble(e->value())));
    };

    // Step 1: built-in values.
    for (int axis = 1; axis <= kAxisCount; ++axis)
        for (int c = 0; c < kControlCount; ++c)
            r.put16(controlOffset(axis, Control(c)), word(kControlDefaults[c]));
    r.put16(kCfgAziLr, word(kDelayDefault));
    r.put16(kCfgPolLr, word(kDelayDefault));
    r.put16(kCfgMasLr, word(kDelayDefault));
    r.put16(kCfgCalPassword, word(builtInPassword()));
    r.putU8(kCfgI2cClk1, kI2cClockDefault);
    r.putU8(kCfgI2cClk2, kI2cClockDefault);
    r.put16(kCfgLcdTime, word(kLcdTimeDefault));
    r.put16(kCfgCrdDelay, word(kCrdDelayDefault));
    r.put16(kCfgI2cPutTries, kI2cPutTriesValue);
    r.put16(kCfgI2cFailDelay, kI2cFailDelayValue);
    r.put16(kCfgPollSleep, kPollSleepValue);
    r.put16(kCfgPollWork, kPollWorkValue);
    r.put16(kCfgPortCount, word(kPortCountDefault));
    r.put16(kCfgAxesUsed, word(kAxesUsedDefault));
    r.put16(kCfgAxis1Drive, kDriveDC);
    r.put16(kCfgAxis2Drive, kDriveAC);
    r.put16(kCfgAxisI2cLocal, 1);
    for (int p = 1; p <= kPortCount; ++p)
        r.put16(antCountOffset(p), word(kAntCountDefault));
    r.put32(kCfgFlags, kFlagsDefault);
    r.put16(kCfgRot1Pos0, 0);
    r.put16(kCfgRot1Pos360, 2748);
    r.putF32(kCfgRot1Park, 0.0f);
    r.put16(kCfgRot1Calibrated, 0);
    r.put16(kCfgRot2Pos0, 0);
    r.put16(kCfgRot2Pos360, 2048);
    r.putF32(kCfgRot2Park, 0.0f);
    r.put16(kCfgRot2Calibrated, 0);
    r.put16(kCfgRot3Pos0, 0);
    r.put16(kCfgRot3Pos360, 0);
    r.put16(kCfgMastMaxCM, 1000);
    r.put16(kCfgMastMinCM, 200);
    r.put16(kCfgMastMonCM, 300);
    r.put16(kCfgMastWMiCM, 250);
    r.put16(kCfgRot3Calibrated, 0);

    // Step 2: names and masks of the antennas the card counts (at most 12 slots).
    for (int p = 1; p <= kPortCount; ++p)
    {
        const VrIniFile::Section* s = findSection(ini, "AntNamesPort" + std::to_string(p));
        const int count = std::min<int>(r.getS16(antCountOffset(p)), kAntennaSlots);
        for (int n = 0; n < count; ++n)
        {
            const std::string k = std::to_string(n + 1);
            const std::string longName = entryValue(s, "LongName" + k, k);
            const std::string shortName = entryValue(s, "ShortName" + k, k);
            const uint32_t andLow = IStringConv::x2d(entryValue(s, "AndMask" + k + "l", "0xff"));
            const uint32_t andHigh = IStringConv::x2d(entryValue(s, "AndMask" + k + "h", "0xff"));
            const uint32_t orLow = IStringConv::x2d(entryValue(s, "OrMask" + k + "l", "0x00"));
            const uint32_t orHigh = IStringConv::x2d(entryValue(s, "OrMask" + k + "h", "0x00"));
            r.putText(longNameOffset(p, n), kNameLongWidth, longName);
            r.putU8(longNameOffset(p, n) + kNameLongWidth, 0);
            r.putText(shortNameOffset(p, n), kNameShortWidth, shortName);
            r.putU8(shortNameOffset(p, n) + kNameShortWidth, 0);
            r.put16(andMaskOffset(p, n), uint16_t(andHigh * 256u + andLow));
            r.put16(orMaskOffset(p, n), uint16_t(orHigh * 256u + orLow));
        }
    }

    // Step 3: port devices.
    for (int p = 1; p <= kPortCount; ++p)
    {
        const VrIniFile::Section* s = findSection(ini, "Port" + std::to_string(p) + "Cfg");
        put8(s, "I2C_Cha_l", portChannelLowOffset(p));
        put8(s, "I2C_Cha_h", portChannelHighOffset(p));
        putHex8(s, "I2C_Adr_l", portAddressLowOffset(p));
        putHex8(s, "I2C_Adr_h", portAddressHighOffset(p));
        if (const VrIniFile::Entry* e = s ? s->getEntry("I2C_16Bit") : nullptr)
            r.put16(port2ByteOffset(p), word(flagValue(decimal(e->value()))));
    }

    // Step 4: titles.
    const VrIniFile::Section* titles = findSection(ini, "AntTitle");
    for (int p = 1; p <= kPortCount; ++p)
    {
        std::string title = "A" + std::to_string(p);
        title = entryValue(titles, "Title" + std::to_string(p), title);
        r.putText(portTitleOffset(p), kCfgPortTitleWidth,
                  std::string_view(title).substr(0, kCfgPortTitleWidth));
        r.putU8(portTitleOffset(p) + kCfgPortTitleWidth, 0);
    }

    // Step 5: calibration.
    const VrIniFile::Section* cal1 = findSection(ini, "CalibrationAxis1");
    put16(cal1, "Pos0", kCfgRot1Pos0);
    put16(cal1, "Pos360", kCfgRot1Pos360);
    putReal(cal1, "PosPark", kCfgRot1Park);
    const VrIniFile::Section* cal2 = findSection(ini, "CalibrationAxis2");
    put16(cal2, "Pos0", kCfgRot2Pos0);
    put16(cal2, "Pos90", kCfgRot2Pos360);
    putReal(cal2, "PosPark", kCfgRot2Park);
    const VrIniFile::Section* cal3 = findSection(ini, "CalibrationAxis3");
    put16(cal3, "PosMin", kCfgRot3Pos0);
    put16(cal3, "PosMax", kCfgRot3Pos360);
    put16(cal3, "PosMinCM", kCfgMastMinCM);
    put16(cal3, "PosMaxCM", kCfgMastMaxCM);
    put16(cal3, "PosMonCM", kCfgMastMonCM);
    put16(cal3, "PosWMiCM", kCfgMastWMiCM);

    // Step 6: control values of axes 1 and 2.
    for (int axis = 1; axis <= 2; ++axis)
    {
        const VrIniFile::Section* s = findSection(ini, "ControlAxis" + std::to_string(axis));
        for (int c = 0; c < kControlCount; ++c)
            put16(s, kControlKeys[c], controlOffset(axis, Control(c)));
    }

    // Step 7: the section "Config".
    const VrIniFile::Section* config = findSection(ini, "Config");
    if (const VrIniFile::Entry* e = config ? config->getEntry("pw840") : nullptr)
        r.put16(kCfgAxisI2cLocal, decimal(e->value()) == 0 ? 1 : 0);
    put16(config, "port_count", kCfgPortCount);
    put16(config, "cal_pw", kCfgCalPassword);
    putHex8(config, "i2c_cfg1_8584_clock", kCfgI2cClk1);
    putHex8(config, "i2c_cfg2_8584_clock", kCfgI2cClk2);
    put16(config, "lcd_update_freq", kCfgLcdTime);
    put16(config, "crd_eject_delay", kCfgCrdDelay);
    put16(config, "rot_azim_left_right_delay", kCfgAziLr);
    put16(config, "rot_pola_left_right_delay", kCfgPolLr);
    put16(config, "rot_mast_up_down_delay", kCfgMasLr);
    put16(config, "i2c_max_put_tries", kCfgI2cPutTries);
    put16(config, "i2c_failed_put_delay", kCfgI2cFailDelay);
    put16(config, "poll_sleep_time", kCfgPollSleep);
    put16(config, "poll_work_time", kCfgPollWork);

    records_ = r;
}

// ---- Codec ------------------------------------------------------------------------

void KT840TypeLogic::decodeImage()
{
    // A copy: observers of the setters may encode or load in the meantime.
    const CardImage r = records_;

    setPortCount(r.getS16(kCfgPortCount));

    const uint32_t flags = r.getU32(kCfgFlags);
    enableAxis1Used((flags & kFlagAxis1Used) ? 1 : 0);
    enableAxis2Used((flags & kFlagAxis2Used) ? 1 : 0);
    enableAxis3Used((flags & kFlagAxis3Used) ? 1 : 0);

    enableAxis1AC(r.getS16(kCfgAxis1Drive) == kDriveAC ? 1 : 0);
    enableAxis2AC(r.getS16(kCfgAxis2Drive) == kDriveAC ? 1 : 0);
    enableAxisI2cRemote(r.getS16(kCfgAxisI2cLocal) == 0 ? 1 : 0);

    for (int p = 1; p <= kPortCount; ++p)
        setAntCount(p, r.getS16(antCountOffset(p)));

    for (int p = 1; p <= kPortCount; ++p)
    {
        auto list = std::make_shared<AntList>();
        for (int32_t nr = 0; nr < antCount(p) && nr < kAntennaSlots; ++nr)
        {
            const uint16_t andMask = r.getU16(andMaskOffset(p, nr));
            const uint16_t orMask = r.getU16(orMaskOffset(p, nr));
            AntEntryPtr entry = newEntry();
            entry->setNr(nr);
            entry->setShortName(r.getText(shortNameOffset(p, nr), kNameShortWidth));
            entry->setLongName(r.getText(longNameOffset(p, nr), kNameLongWidth));
            entry->setAndMask1(andMask & 0xFF);
            entry->setAndMask2(andMask >> 8);
            entry->setOrMask1(orMask & 0xFF);
            entry->setOrMask2(orMask >> 8);
            list->push_back(std::move(entry));
        }
        const AntListPtr shown = std::move(list);
        setAntList(p, shown);
        updateAntList(baseAntList(p), shown);
    }

    for (int p = 1; p <= kPortCount; ++p)
        (this->*port(p).setAntTitle)(r.getText(portTitleOffset(p), kCfgPortTitleWidth));

    for (int p = 1; p <= kPortCount; ++p)
    {
        const PortMembers& m = port(p);
        (this->*m.setAntChL)(r.getU8(portChannelLowOffset(p)));
        (this->*m.setAntChH)(r.getU8(portChannelHighOffset(p)));
        (this->*m.setAntAdrL)(byteText(r.getU8(portAddressLowOffset(p))));
        (this->*m.setAntAdrH)(byteText(r.getU8(portAddressHighOffset(p))));
        (this->*m.enableAnt2Byte)(r.getS16(port2ByteOffset(p)));
    }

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
    CardImage r; // all zero

    r.put16(kCfgPortCount, word(portCount()));
    r.put16(kCfgAxis1Drive, isAxis1AC() ? kDriveAC : kDriveDC);
    r.put16(kCfgAxis2Drive, isAxis2AC() ? kDriveAC : kDriveDC);
    r.put16(kCfgAxisI2cLocal, word(isAxisI2cLocal()));
    for (int p = 1; p <= kPortCount; ++p)
        r.put16(antCountOffset(p), word(antCount(p)));

    for (int p = 1; p <= kPortCount; ++p)
    {
        const PortMembers& m = port(p);
        r.putU8(portChannelLowOffset(p), byte((this->*m.antChL)()));
        r.putU8(portChannelHighOffset(p), byte((this->*m.antChH)()));
        r.putU8(portAddressLowOffset(p), hexByte((this->*m.antAdrL)()));
        r.putU8(portAddressHighOffset(p), hexByte((this->*m.antAdrH)()));
        r.put16(port2ByteOffset(p), word((this->*m.isAnt2Byte)()));
    }

    const int32_t ports = portCount();
    uint32_t flags = ports == 1   ? kFlagPorts1
                     : ports == 2 ? kFlagPorts2
                     : ports == 3 ? kFlagPorts3
                                  : kFlagPorts4;
    flags |= isAnt2Enabled() ? kFlagAnt2On : kFlagAnt2Off;
    int32_t used = 0;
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
    addAxis(isAxis3Used(), kFlagAxis3Used, 0u);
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
            const int32_t n = entry->nr();
            if (!(n < count))
                break;
            if (n < 0 || n >= kAntennaSlots)
                continue;
            r.putText(longNameOffset(p, n), kNameLongWidth, entry->longName());
            r.putText(shortNameOffset(p, n), kNameShortWidth, entry->shortName());
            r.put16(andMaskOffset(p, n),
                    uint16_t(uint32_t(entry->andMask2()) * 256u + uint32_t(entry->andMask1())));
            r.put16(orMaskOffset(p, n),
                    uint16_t(uint32_t(entry->orMask2()) * 256u + uint32_t(entry->orMask1())));
        }
    }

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

    r.put16(kCfgI2cPutTries, kI2cPutTriesValue);
    r.put16(kCfgI2cFailDelay, kI2cFailDelayValue);
    r.put16(kCfgPollSleep, kPollSleepValue);
    r.put16(kCfgPollWork, kPollWorkValue);
    r.put16(kCfgConstant, kConstantValue);
    r.put16(kNameConstant, kConstantValue);
    r.put16(kCfgLength, kCfgLengthValue);
    r.put16(kNameLength, kNameLengthValue);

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

    auto ini = std::make_unique<VrIniFile>(kConfigFileName, 1);
    ini->read();
    iniFile_ = std::move(ini);

    for (int p = 1; p <= kPortCount; ++p)
        baseAntList_[std::size_t(p - 1)] =
            loadAntList(kAntennaSlots, "AntNamesPort" + std::to_string(p), "ShortName", "LongName",
                        "AndMask", "OrMask");

    loadCardDefaults();
    decodeImage();

    comPort_ = kDefaultComPort;
    comPort_ = entryValue(findSection(iniFile_.get(), "Config"), "com_port", comPort_);
}

// ---- Transfers ----------------------------------------------------------------------

void KT840TypeLogic::reportError(const std::string& text)
{
    setErrorText(text);
    notifyObservers(errorPopUpId);
}

void KT840TypeLogic::readCard()
{
    startTransfer("Receive chipcard data from KT840", false);
}

void KT840TypeLogic::writeCard()
{
    startTransfer("Send chipcard data to KT840", true);
}

void KT840TypeLogic::startTransfer(const char* wait, bool write)
{
    if (!isIoReady() || transferRunning_)
        return;
    transferRunning_ = true; // before any observer runs: no second start
    setWaitText(wait);
    setProgressText("Initiating data Transfer");
    enableIoReady(0);

    thread_->join(); // the previous worker has posted its last step
    auto transfer = std::make_shared<Transfer>();
    transfer->write = write;
    transfer->port = comPort_;
    if (write)
    {
        encodeImage();
        transfer->image = sealedImage();
    }
    transfer->poster = poster_;
    transfer->alive = alive_;
    transfer->model = this;
    static const std::atomic<bool> never{false};
    transfer->stop = transfer->poster ? &thread_->stopFlag() : &never;
    transfer_ = std::move(transfer);

    // Without a poster the transfer runs here, its steps at once.
    if (!poster_)
        return write ? writeCardWorker() : readCardWorker();
    thread_->start([this, write](const std::atomic<bool>&)
                   { write ? writeCardWorker() : readCardWorker(); });
}

// Each holds its transfer: a step that starts the next one may replace it.
void KT840TypeLogic::readCardWorker()
{
    const std::shared_ptr<Transfer> t = transfer_;
    runWorker(*t);
}

void KT840TypeLogic::writeCardWorker()
{
    const std::shared_ptr<Transfer> t = transfer_;
    runWorker(*t);
}

// Serial work only: open, command and blocks, close. The progress texts and
// the final step go to the model's thread in order.
void KT840TypeLogic::runWorker(Transfer& t)
{
    ser_pb_watch_stop(t.stop);
    Outcome outcome = Outcome::cantOpen;
    uint32_t handle = 0;
    if (ser_pb_init(t.port.c_str(), &handle))
    {
        IStandardNotifier progress; // this thread's own
        progress.enableNotification();
        std::string status;
        IVBConnection relay(
            [&] { t.post([model = t.model, text = status] { model->showProgress(text); }); });
        relay.attach(progress, progressTextId);
        const INotificationEvent event(&progress, progressTextId);
        const int ok = t.write ? ser_pb_tx_crd(handle, t.image.blocks(), &progress, event, status)
                               : ser_pb_rx_crd(handle, t.image.blocks(), &progress, event, status);
        ser_pb_term(handle);
        outcome = ok ? Outcome::done : Outcome::failed;
    }
    ser_pb_watch_stop(nullptr);
    t.post([model = t.model, write = t.write, outcome, port = t.port, image = t.image]
           { model->finishTransfer(write, outcome, port, image); });
}

// The status of a block is shown whether or not it changed.
void KT840TypeLogic::showProgress(const std::string& text)
{
    progressText_ = text;
    notifyObservers(progressTextId);
}

void KT840TypeLogic::finishTransfer(bool write, Outcome outcome, const std::string& port,
                                    const CardImage& image)
{
    if (outcome == Outcome::cantOpen)
        reportError("Transfer FAILED can't open " + port);
    else if (outcome == Outcome::failed)
        reportError("Transfer FAILED !");
    else if (!write)
    {
        if (checkImageCrc(image.data()))
        {
            takeRecords(image);
            decodeImage();
            writeTmpFile(image);
        }
        else
            reportError("Transfer FAILED ! (CRC)");
    }
    transferRunning_ = false;
    enableIoReady(1);
}

void KT840TypeLogic::ejectCard()
{
    if (!isIoReady() || transferRunning_)
        return;
    const std::string port = comPort_;
    uint32_t handle = 0;
    if (!ser_pb_init(port.c_str(), &handle))
    {
        reportError("Eject FAILED can't open " + port);
        return;
    }
    ser_pb_cmd(handle, "EJ\r");
    yield_thread(10);
    ser_pb_term(handle);
}

// ---- Files -------------------------------------------------------------------------

using kt_posix::openRegular;
using kt_posix::readUpTo;
using kt_posix::writeAll;

// The two records of a whole image; the bytes between and after them stay zero.
void KT840TypeLogic::takeRecords(const CardImage& image)
{
    CardImage r;
    std::memcpy(r.data() + kConfigOffset, image.data() + kConfigOffset, kConfigSize);
    std::memcpy(r.data() + kNameOffset, image.data() + kNameOffset, kNameSize);
    records_ = r;
}

// "tmp.dat" in the current folder: never through a symbolic link, never
// anything but a regular file; a failure is not reported.
void KT840TypeLogic::writeTmpFile(const CardImage& image)
{
    struct stat st
    {
    };
    const int fd = openRegular(kTmpFileName, O_WRONLY | O_CREAT | O_NOFOLLOW, &st);
    if (fd < 0)
        return;
    writeAll(fd, image.data(), image.size());
    ::close(fd);
}

void KT840TypeLogic::loadCardFile(const std::string& name)
{
    struct stat st
    {
    };
    const int fd = openRegular(name, O_RDONLY, &st);
    if (fd < 0)
        return;
    CardImage image;
    const ssize_t n = readUpTo(fd, image.data(), image.size());
    ::close(fd);
    if (n != ssize_t(image.size()) || !checkImageCrc(image.data()))
        return;
    takeRecords(image);
    decodeImage();
}

// Written to a temporary file beside the target, then renamed over it: the
// old file stays whole until the new one is complete. Bytes of the old file
// beyond the image are carried over.
void KT840TypeLogic::saveCardFile(const std::string& name)
{
    namespace fs = std::filesystem;
    auto fail = [&] { reportError("Save FAILED can't write " + name); };
    if (name.empty() || name.find('\0') != std::string::npos)
        return fail();

    std::error_code ec;
    fs::path target(name);
    if (fs::is_symlink(target, ec)) // save to what the link names; the link stays
    {
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return fail();
    }

    // The old file's tail and permissions.
    std::vector<unsigned char> tail;
    mode_t mode = 0600;
    struct stat st
    {
    };
    const int old = openRegular(target.string(), O_RDONLY, &st);
    if (old >= 0)
    {
        mode = st.st_mode & 07777;
        unsigned char head[card::kImageSize];
        bool ok = readUpTo(old, head, sizeof head) >= 0;
        unsigned char buffer[65536];
        for (ssize_t n = 1; ok && n > 0;)
        {
            n = readUpTo(old, buffer, sizeof buffer);
            if (n < 0)
                ok = false;
            else
                tail.insert(tail.end(), buffer, buffer + n);
        }
        ::close(old);
        if (!ok)
            return fail();
    }
    else if (fs::exists(fs::symlink_status(target, ec)))
        return fail(); // there, but not a readable regular file

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail();

    encodeImage();
    const CardImage image = sealedImage();
    const bool written = writeAll(fd, image.data(), image.size()) &&
                         writeAll(fd, tail.data(), tail.size()) && ::fchmod(fd, mode) == 0 &&
                         ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return fail();
    }
}
