// The card document: every value of the card being edited as a notifying
// attribute, the antenna lists of the four control ports, the card image
// records with their codec, new-card defaults from the configuration file,
// card files and the transfers to and from the controller.
//
// The model lives on the window thread. A transfer runs its serial work on a
// worker thread, which hands its progress texts and one final step back to
// the model's thread through the poster (see setPoster).
#pragma once
#include <model/AntList.hpp>
#include <model/CardImage.hpp>

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AdCtrl;
class KT840TypeLogicImpl;
class TransferThread;
class VrIniFile;

// The attributes in the order of their accessors: X(kind, name, Name).
// Kinds and their accessors:
//   LIST    AntListPtr name() / setName(AntListPtr), compared by identity
//   ADCTRL  AdCtrl* adCtrl() / setAdCtrl(AdCtrl*), compared by identity
//   COUNT   int32_t, rebuilds the port's shown list before it signals
//   INT     int32_t (the channels too)
//   FLOAT   float, IEEE equality
//   TEXT    std::string, exact bytes
//   FILE    std::string, loads or saves the card file first
//   FLAG    int32_t isName() / enableName(int32_t)
//   LEAD    flag, leading side of an exclusive pair: stores and signals on every call
//   FOLLOW  flag, following side of an exclusive pair
//   USED    flag, an axis-used flag: on a change also refreshAxisEnabled
//   READY   flag, ioReady: also drives ioBusy and signals ioFinishedId
// clang-format off
#define KT840TYPELOGIC_ATTRIBUTES(X)              \
    X(LIST, antList1, AntList1)                   \
    X(LIST, antList2, AntList2)                   \
    X(LIST, antList3, AntList3)                   \
    X(LIST, antList4, AntList4)                   \
    X(ADCTRL, adCtrl, AdCtrl)                     \
    X(COUNT, antCount1, AntCount1)                \
    X(COUNT, antCount2, AntCount2)                \
    X(COUNT, antCount3, AntCount3)                \
    X(COUNT, antCount4, AntCount4)                \
    X(LEAD, axis1AC, Axis1AC)                     \
    X(LEAD, axis2AC, Axis2AC)                     \
    X(FOLLOW, axis1DC, Axis1DC)                   \
    X(FOLLOW, axis2DC, Axis2DC)                   \
    X(FOLLOW, axisI2cLocal, AxisI2cLocal)         \
    X(LEAD, axisI2cRemote, AxisI2cRemote)         \
    X(FLAG, axis1Enabled, Axis1Enabled)           \
    X(FLAG, axis2Enabled, Axis2Enabled)           \
    X(FLAG, axis3Enabled, Axis3Enabled)           \
    X(USED, axis1Used, Axis1Used)                 \
    X(USED, axis2Used, Axis2Used)                 \
    X(USED, axis3Used, Axis3Used)                 \
    X(FLAG, ant2Enabled, Ant2Enabled)             \
    X(READY, ioReady, IoReady)                    \
    X(FLAG, ioBusy, IoBusy)                       \
    X(TEXT, antTitle1, AntTitle1)                 \
    X(TEXT, antTitle2, AntTitle2)                 \
    X(TEXT, antTitle3, AntTitle3)                 \
    X(TEXT, antTitle4, AntTitle4)                 \
    X(TEXT, progressText, ProgressText)           \
    X(TEXT, infoText, InfoText)                   \
    X(TEXT, waitText, WaitText)                   \
    X(TEXT, errorText, ErrorText)                 \
    X(FILE, readFile, ReadFile)                   \
    X(FILE, writeFile, WriteFile)                 \
    X(INT, calRot1Pos0, CalRot1Pos0)              \
    X(INT, calRot1Pos360, CalRot1Pos360)          \
    X(FLAG, calRot1Calibrated, CalRot1Calibrated) \
    X(FLOAT, calRot1Park, CalRot1Park)            \
    X(INT, calRot2Pos360, CalRot2Pos360)          \
    X(INT, calRot2Pos0, CalRot2Pos0)              \
    X(FLAG, calRot2Calibrated, CalRot2Calibrated) \
    X(FLOAT, calRot2Park, CalRot2Park)            \
    X(INT, calRot3Pos360, CalRot3Pos360)          \
    X(INT, calRot3Pos0, CalRot3Pos0)              \
    X(FLAG, calRot3Calibrated, CalRot3Calibrated) \
    X(FLOAT, calRot3Park, CalRot3Park)            \
    X(FLAG, ant2Byte, Ant2Byte)                   \
    X(INT, portCount, PortCount)                  \
    X(FLAG, ant2Byte1, Ant2Byte1)                 \
    X(FLAG, ant2Byte2, Ant2Byte2)                 \
    X(FLAG, ant2Byte3, Ant2Byte3)                 \
    X(FLAG, ant2Byte4, Ant2Byte4)                 \
    X(INT, antCh1l, AntCh1l)                      \
    X(INT, antCh2l, AntCh2l)                      \
    X(INT, antCh3l, AntCh3l)                      \
    X(INT, antCh4l, AntCh4l)                      \
    X(INT, antCh4h, AntCh4h)                      \
    X(INT, antCh3h, AntCh3h)                      \
    X(INT, antCh2h, AntCh2h)                      \
    X(INT, antCh1h, AntCh1h)                      \
    X(TEXT, antAdr1l, AntAdr1l)                   \
    X(TEXT, antAdr1h, AntAdr1h)                   \
    X(TEXT, antAdr2h, AntAdr2h)                   \
    X(TEXT, antAdr2l, AntAdr2l)                   \
    X(TEXT, antAdr3l, AntAdr3l)                   \
    X(TEXT, antAdr3h, AntAdr3h)                   \
    X(TEXT, antAdr4h, AntAdr4h)                   \
    X(TEXT, antAdr4l, AntAdr4l)
// clang-format on

class KT840TypeLogic : public IStandardNotifier
{
public:
    // Runs a closure later on the model's thread, in the order of posting.
    using Poster = std::function<void(std::function<void()>)>;

    // The value type of each kind of attribute.
    struct ValueOf
    {
        using LIST = AntListPtr;
        using ADCTRL = AdCtrl*;
        using COUNT = int32_t;
        using INT = int32_t;
        using FLOAT = float;
        using TEXT = std::string;
        using FILE = std::string;
        using FLAG = int32_t;
        using LEAD = int32_t;
        using FOLLOW = int32_t;
        using USED = int32_t;
        using READY = int32_t;
    };

#define KT840_ID(kind, name, Name)                                                                 \
    static constexpr INotificationId name##Id = "KT840TypeLogic::" #name;
    KT840TYPELOGIC_ATTRIBUTES(KT840_ID)
#undef KT840_ID
    // Events without an attribute.
    static constexpr INotificationId ioFinishedId = "KT840TypeLogic::ioFinished";
    static constexpr INotificationId errorPopUpId = "KT840TypeLogic::errorPopUp";

#define KT840_COUNT(kind, name, Name) +1
    static constexpr std::size_t attributeCount = 0 KT840TYPELOGIC_ATTRIBUTES(KT840_COUNT);
#undef KT840_COUNT
#define KT840_LIST_ID(kind, name, Name) name##Id,
    static constexpr std::array<INotificationId, attributeCount + 2> ids = {
        KT840TYPELOGIC_ATTRIBUTES(KT840_LIST_ID) ioFinishedId, errorPopUpId};
#undef KT840_LIST_ID

    // Texts of the transfers and card files.
    static constexpr const char* kConfigFileName = "Kt840cfg.dll";
    static constexpr const char* kTmpFileName = "tmp.dat";
    static constexpr const char* kDefaultComPort = "com1";

    // Every number 0, every flag false, every reference none, every text
    // empty, the records zero; no poster (transfers then run on the caller).
    KT840TypeLogic();
    explicit KT840TypeLogic(Poster poster);
    // Stops a running transfer worker and joins it.
    ~KT840TypeLogic() override;

    // For closing: a running worker is stopped and joined, and the steps it
    // has posted are dropped; readCard and writeCard do nothing afterwards,
    // so the model never waits for a step that cannot come.
    void stopTransfer();

    // Signals IVBMiscellaneousIds::readyId.
    KT840TypeLogic& initializePart();

    // The transfer worker's progress and final step reach the model through
    // this poster; set it before the first transfer.
    KT840TypeLogic& setPoster(Poster poster);

    // ---- Antenna lists ----------------------------------------------------
    // Copies the entry's names and masks into every element of `list` with
    // the entry's number.
    virtual void updateAntEntry(const AntListPtr& list, const NameObject& entry);
    // updateAntEntry(target, e) for each element e of source.
    virtual void updateAntList(const AntListPtr& target, const AntListPtr& source);
    // A new list of `count` new entries copied from the first entries of
    // base; never more entries than base holds, none for a count below 1.
    virtual AntListPtr makeAntList(int32_t count, const AntListPtr& base);

    // ---- Configuration, transfers, codec, card files ---------------------
    // `count` new entries from `section` of the configuration file.
    virtual AntListPtr loadAntList(int32_t count, const std::string& section,
                                   const std::string& shortKey, const std::string& longKey,
                                   const std::string& andKey, const std::string& orKey);
    // Sends "EJ\r" on the calling thread when no transfer runs.
    virtual void ejectCard();
    // Start a transfer when ready, no transfer runs and stopTransfer has not
    // been called; otherwise nothing.
    virtual void readCard();
    virtual void writeCard();
    // A new card from the configuration file "Kt840cfg.dll" (built-in values
    // where it is missing; one that is there but cannot be read is said on
    // standard error).
    virtual void init();
    // Writes the new-card values into the records.
    virtual void loadCardDefaults();
    // Records to attributes and back.
    virtual void decodeImage();
    virtual void encodeImage();
    // 1 when both record CRCs of the 2048-byte image match, else 0.
    virtual int checkImageCrc(const unsigned char* image);
    // Stores both record CRCs into the 2048-byte image.
    virtual void storeImageCrc(unsigned char* image);
    // A valid card file replaces the card; anything else changes nothing and
    // is reported through errorText ("Open FAILED can't read " + name) and
    // errorPopUpId.
    virtual void loadCardFile(const std::string& name);
    // Writes the card over the start of the file (see card::saveCardFile):
    // a file that may not be read and written is refused and left alone, an
    // existing one keeps its owner, group, mode, links and tail. A failure is
    // reported through errorText ("Save FAILED can't write " + name) and
    // errorPopUpId.
    virtual void saveCardFile(const std::string& name);

    // ---- Accessors ---------------------------------------------------------
    // Base lists: all twelve antennas of each port; none before init.
    virtual AntListPtr baseAntList1() const;
    virtual AntListPtr baseAntList2() const;
    virtual AntListPtr baseAntList3() const;
    virtual AntListPtr baseAntList4() const;

#define KT840_DECLARE_VALUE(kind, name, Name)                                                      \
    virtual ValueOf::kind name() const;                                                            \
    virtual KT840TypeLogic& set##Name(ValueOf::kind value);
#define KT840_DECLARE_REF(kind, name, Name)                                                        \
    virtual const std::string& name() const;                                                       \
    virtual KT840TypeLogic& set##Name(const std::string& value);
#define KT840_DECLARE_FLAG(kind, name, Name)                                                       \
    virtual int32_t is##Name() const;                                                              \
    virtual KT840TypeLogic& enable##Name(int32_t value);
#define KT840_DECLARE_LIST KT840_DECLARE_VALUE
#define KT840_DECLARE_ADCTRL KT840_DECLARE_VALUE
#define KT840_DECLARE_COUNT KT840_DECLARE_VALUE
#define KT840_DECLARE_INT KT840_DECLARE_VALUE
#define KT840_DECLARE_FLOAT KT840_DECLARE_VALUE
#define KT840_DECLARE_TEXT KT840_DECLARE_REF
#define KT840_DECLARE_FILE KT840_DECLARE_REF
#define KT840_DECLARE_LEAD KT840_DECLARE_FLAG
#define KT840_DECLARE_FOLLOW KT840_DECLARE_FLAG
#define KT840_DECLARE_USED KT840_DECLARE_FLAG
#define KT840_DECLARE_READY KT840_DECLARE_FLAG
#define KT840_DECLARE(kind, name, Name) KT840_DECLARE_##kind(kind, name, Name)
    KT840TYPELOGIC_ATTRIBUTES(KT840_DECLARE)
#undef KT840_DECLARE
#undef KT840_DECLARE_VALUE
#undef KT840_DECLARE_REF
#undef KT840_DECLARE_FLAG
#undef KT840_DECLARE_LIST
#undef KT840_DECLARE_ADCTRL
#undef KT840_DECLARE_COUNT
#undef KT840_DECLARE_INT
#undef KT840_DECLARE_FLOAT
#undef KT840_DECLARE_TEXT
#undef KT840_DECLARE_FILE
#undef KT840_DECLARE_LEAD
#undef KT840_DECLARE_FOLLOW
#undef KT840_DECLARE_USED
#undef KT840_DECLARE_READY

    // Port-indexed forms of the per-port accessors; port 1 to 4.
    AntListPtr antList(int port) const;
    AntListPtr baseAntList(int port) const;
    int32_t antCount(int port) const;
    KT840TypeLogic& setAntCount(int port, int32_t value);
    KT840TypeLogic& setAntList(int port, AntListPtr list);
    static INotificationId antListId(int port);
    static INotificationId antCountId(int port);

    // Sets axis2Enabled and axis3Enabled to 1.
    void refreshAxisEnabled();

    // The serial port of the transfers ("com1" or [Config] com_port).
    const std::string& comPort() const
    {
        return comPort_;
    }
    // True from the start of a transfer until its final step has run.
    bool isTransferRunning() const
    {
        return transferRunning_;
    }
    // The two records in place in a 2048-byte image; all else zero, no CRCs.
    const CardImage& records() const
    {
        return records_;
    }
    // The records with both CRCs stored: what a card file or a write carries.
    CardImage sealedImage();

    // Workers of the transfer thread: serial work only.
    void readCardWorker();
    void writeCardWorker();

private:
    struct Transfer;
    enum class Outcome
    {
        cantOpen,
        failed,
        done
    };

    KT840TypeLogic& enableLeading(int32_t& field, int32_t value,
                                  KT840TypeLogic& (KT840TypeLogic::*follow)(int32_t),
                                  INotificationId id);
    KT840TypeLogic& enableFollowing(int32_t& field, int32_t value,
                                    KT840TypeLogic& (KT840TypeLogic::*lead)(int32_t),
                                    INotificationId id);
    KT840TypeLogic& enableUsed(int32_t& field, int32_t value, INotificationId id);
    KT840TypeLogic& changeAntCount(int port, int32_t& field, int32_t value, INotificationId id);

    void reportError(const std::string& text);

    // readCard and writeCard: when ready, not running and not stopping, sets
    // the wait and progress texts, clears ioReady and runs the worker (on the
    // transfer thread with a poster, else at once); otherwise does nothing.
    // For a write the sealed image is taken here, on the model's thread.
    void startTransfer(const char* waitText, bool write);
    void runWorker(Transfer& transfer);
    void showProgress(const std::string& text);
    void finishTransfer(bool write, Outcome outcome, const std::string& port,
                        const CardImage& image);
    void takeRecords(const CardImage& image);
    void writeTmpFile(const CardImage& image);

    std::unique_ptr<KT840TypeLogicImpl> impl_;

#define KT840_FIELD(kind, name, Name) ValueOf::kind name##_{};
    KT840TYPELOGIC_ATTRIBUTES(KT840_FIELD)
#undef KT840_FIELD
    std::array<AntListPtr, 4> baseAntList_;

    std::string comPort_;
    std::unique_ptr<VrIniFile> iniFile_;
    CardImage records_;

    Poster poster_;
    bool transferRunning_ = false;
    bool stopping_ = false;                  // stopTransfer was called: no transfer starts
    std::shared_ptr<Transfer> transfer_;     // the transfer being started or run
    std::unique_ptr<TransferThread> thread_; // runs each transfer's worker
    std::shared_ptr<bool> alive_;            // posted steps run only while true
};
