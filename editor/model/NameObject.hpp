#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The attributes of an antenna entry in the order of their accessors, by
// setter rule:
//   TEXT(name, Name)           text, signals on a change
//   INT(name, Name)            number, signals on a change
//   LONGNAME(name, Name)       text, on a change also sets title1 and title2
//   MASK(name, Name, TextName) number, always stored and signalled; first sets
//                              its text attribute to "0x" + hex digits
// clang-format off
#define NAMEOBJECT_ATTRIBUTES(TEXT, INT, LONGNAME, MASK)     \
    TEXT(shortName, ShortName)                               \
    LONGNAME(longName, LongName)                             \
    TEXT(user, User)                                         \
    INT(nr, Nr)                                              \
    MASK(andMask1, AndMask1, AndMask1Text)                   \
    MASK(andMask2, AndMask2, AndMask2Text)                   \
    MASK(orMask1, OrMask1, OrMask1Text)                      \
    MASK(orMask2, OrMask2, OrMask2Text)                      \
    TEXT(andMask1Text, AndMask1Text)                         \
    TEXT(andMask2Text, AndMask2Text)                         \
    TEXT(orMask1Text, OrMask1Text)                           \
    TEXT(orMask2Text, OrMask2Text)                           \
    TEXT(andMaskText, AndMaskText)                           \
    TEXT(orMaskText, OrMaskText)                             \
    TEXT(title1, Title1)                                     \
    TEXT(title2, Title2)
// clang-format on

// One antenna entry of a control port: names, position and the AND/OR masks
// of the port's low and high byte. The mask texts are display copies; no
// operation parses them.
class NameObject : public IStandardNotifier
{
public:
#define NAMEOBJECT_ID(name, ...) static constexpr INotificationId name##Id = "NameObject::" #name;
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_ID, NAMEOBJECT_ID, NAMEOBJECT_ID, NAMEOBJECT_ID)
#undef NAMEOBJECT_ID

#define NAMEOBJECT_COUNT(name, ...) +1
    static constexpr std::size_t attributeCount = 0 NAMEOBJECT_ATTRIBUTES(
        NAMEOBJECT_COUNT, NAMEOBJECT_COUNT, NAMEOBJECT_COUNT, NAMEOBJECT_COUNT);
#undef NAMEOBJECT_COUNT

#define NAMEOBJECT_LIST_ID(name, ...) name##Id,
    static constexpr std::array<INotificationId, attributeCount> ids = {NAMEOBJECT_ATTRIBUTES(
        NAMEOBJECT_LIST_ID, NAMEOBJECT_LIST_ID, NAMEOBJECT_LIST_ID, NAMEOBJECT_LIST_ID)};
#undef NAMEOBJECT_LIST_ID

    // Texts empty, numbers 0.
    NameObject();
    ~NameObject() override;

    // Signals IVBMiscellaneousIds::readyId.
    NameObject& initializePart();

#define NAMEOBJECT_TEXT(name, Name)                                                                \
    virtual const std::string& name() const;                                                       \
    virtual NameObject& set##Name(const std::string& value);
#define NAMEOBJECT_INT(name, Name, ...)                                                            \
    virtual int32_t name() const;                                                                  \
    virtual NameObject& set##Name(int32_t value);
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_TEXT, NAMEOBJECT_INT, NAMEOBJECT_TEXT, NAMEOBJECT_INT)
#undef NAMEOBJECT_TEXT
#undef NAMEOBJECT_INT

private:
#define NAMEOBJECT_TEXT(name, Name) std::string name##_;
#define NAMEOBJECT_INT(name, Name, ...) int32_t name##_ = 0;
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_TEXT, NAMEOBJECT_INT, NAMEOBJECT_TEXT, NAMEOBJECT_INT)
#undef NAMEOBJECT_TEXT
#undef NAMEOBJECT_INT
};
