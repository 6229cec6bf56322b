#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The attributes of an antenna entry in the order of their accessors:
// X(kind, name, Name). Kinds, by setter rule:
//   TEXT      text, signals on a change
//   INT       number, signals on a change
//   LONGNAME  text, on a change also sets title1 and title2
//   MASK      number, always stored and signalled; first sets its text
//             attribute (name + "Text") to "0x" + hex digits
// clang-format off
#define NAMEOBJECT_ATTRIBUTES(X)        \
    X(TEXT, shortName, ShortName)       \
    X(LONGNAME, longName, LongName)     \
    X(TEXT, user, User)                 \
    X(INT, nr, Nr)                      \
    X(MASK, andMask1, AndMask1)         \
    X(MASK, andMask2, AndMask2)         \
    X(MASK, orMask1, OrMask1)           \
    X(MASK, orMask2, OrMask2)           \
    X(TEXT, andMask1Text, AndMask1Text) \
    X(TEXT, andMask2Text, AndMask2Text) \
    X(TEXT, orMask1Text, OrMask1Text)   \
    X(TEXT, orMask2Text, OrMask2Text)   \
    X(TEXT, andMaskText, AndMaskText)   \
    X(TEXT, orMaskText, OrMaskText)     \
    X(TEXT, title1, Title1)             \
    X(TEXT, title2, Title2)
// clang-format on

// One antenna entry of a control port: names, position and the AND/OR masks
// of the port's low and high byte. The mask texts are display copies; no
// operation parses them.
class NameObject : public IStandardNotifier
{
public:
#define NAMEOBJECT_ID(kind, name, Name)                                                            \
    static constexpr INotificationId name##Id = "NameObject::" #name;
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_ID)
#undef NAMEOBJECT_ID

#define NAMEOBJECT_COUNT(kind, name, Name) +1
    static constexpr std::size_t attributeCount = 0 NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_COUNT);
#undef NAMEOBJECT_COUNT

#define NAMEOBJECT_LIST_ID(kind, name, Name) name##Id,
    static constexpr std::array<INotificationId, attributeCount> ids = {
        NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_LIST_ID)};
#undef NAMEOBJECT_LIST_ID

    // Texts empty, numbers 0.
    NameObject();
    ~NameObject() override;

    // Signals IVBMiscellaneousIds::readyId.
    NameObject& initializePart();

#define NAMEOBJECT_DECLARE_TEXT(name, Name)                                                        \
    virtual const std::string& name() const;                                                       \
    virtual NameObject& set##Name(const std::string& value);
#define NAMEOBJECT_DECLARE_INT(name, Name)                                                         \
    virtual int32_t name() const;                                                                  \
    virtual NameObject& set##Name(int32_t value);
#define NAMEOBJECT_DECLARE_LONGNAME NAMEOBJECT_DECLARE_TEXT
#define NAMEOBJECT_DECLARE_MASK NAMEOBJECT_DECLARE_INT
#define NAMEOBJECT_DECLARE(kind, name, Name) NAMEOBJECT_DECLARE_##kind(name, Name)
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_DECLARE)
#undef NAMEOBJECT_DECLARE
#undef NAMEOBJECT_DECLARE_TEXT
#undef NAMEOBJECT_DECLARE_INT
#undef NAMEOBJECT_DECLARE_LONGNAME
#undef NAMEOBJECT_DECLARE_MASK

private:
#define NAMEOBJECT_FIELD_TEXT(name) std::string name##_;
#define NAMEOBJECT_FIELD_INT(name) int32_t name##_ = 0;
#define NAMEOBJECT_FIELD_LONGNAME NAMEOBJECT_FIELD_TEXT
#define NAMEOBJECT_FIELD_MASK NAMEOBJECT_FIELD_INT
#define NAMEOBJECT_FIELD(kind, name, Name) NAMEOBJECT_FIELD_##kind(name)
    NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_FIELD)
#undef NAMEOBJECT_FIELD
#undef NAMEOBJECT_FIELD_TEXT
#undef NAMEOBJECT_FIELD_INT
#undef NAMEOBJECT_FIELD_LONGNAME
#undef NAMEOBJECT_FIELD_MASK
};
