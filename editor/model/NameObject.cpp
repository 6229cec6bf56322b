/*
 * Defines the accessors of an antenna entry from the attribute list: one getter per attribute, and
 * the setters by kind. TEXT setters go through changeValue, whose result tells whether the value
 * changed. MASK setters pass the number's hex text to the matching text setter before signalling,
 * so observers of a mask see its text's signal first. setNr and setLongName are written out by
 * hand. Every setter returns the entry, so calls chain.
 */
#include <model/NameObject.hpp>

#include <parts/IVBMiscellaneousIds.hpp>
#include <text/IStringConv.hpp>

NameObject::NameObject() = default;

NameObject::~NameObject() = default;

NameObject& NameObject::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

// A getter returns a reference to the member itself, so a later setter changes what a held
// reference shows.
#define NAMEOBJECT_GET_TEXT(name)                                                                  \
    const std::string& NameObject::name() const                                                    \
    {                                                                                              \
        return name##_;                                                                            \
    }
#define NAMEOBJECT_GET_INT(name)                                                                   \
    int32_t NameObject::name() const                                                               \
    {                                                                                              \
        return name##_;                                                                            \
    }
#define NAMEOBJECT_GET_LONGNAME NAMEOBJECT_GET_TEXT
#define NAMEOBJECT_GET_MASK NAMEOBJECT_GET_INT
// Dispatches on kind by token pasting: X(MASK, andMask1, AndMask1) becomes
// NAMEOBJECT_GET_MASK(andMask1), which the alias turns into the INT getter.
#define NAMEOBJECT_GET(kind, name, Name) NAMEOBJECT_GET_##kind(name)
// Expands to sixteen getters, one per attribute; these macros use only the name argument.
NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_GET)
#undef NAMEOBJECT_GET
#undef NAMEOBJECT_GET_TEXT
#undef NAMEOBJECT_GET_INT
#undef NAMEOBJECT_GET_LONGNAME
#undef NAMEOBJECT_GET_MASK

// The setter rule of TEXT; INT (nr) and LONGNAME are written out below.
// Mask setters do not compare: store, set the text, always signal.
#define NAMEOBJECT_SET_TEXT(name, Name)                                                            \
    NameObject& NameObject::set##Name(const std::string& value)                                    \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
#define NAMEOBJECT_SET_MASK(name, Name)                                                            \
    NameObject& NameObject::set##Name(int32_t value)                                               \
    {                                                                                              \
        name##_ = value;                                                                           \
        set##Name##Text(IStringConv::hexText(value));                                              \
        notifyObservers(name##Id);                                                                 \
        return *this;                                                                              \
    }
#define NAMEOBJECT_SET_NONE(name, Name)
#define NAMEOBJECT_SET_INT NAMEOBJECT_SET_NONE
#define NAMEOBJECT_SET_LONGNAME NAMEOBJECT_SET_NONE
#define NAMEOBJECT_SET(kind, name, Name) NAMEOBJECT_SET_##kind(name, Name)
NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_SET)
#undef NAMEOBJECT_SET
#undef NAMEOBJECT_SET_TEXT
#undef NAMEOBJECT_SET_MASK
#undef NAMEOBJECT_SET_NONE
#undef NAMEOBJECT_SET_INT
#undef NAMEOBJECT_SET_LONGNAME

NameObject& NameObject::setNr(int32_t value)
{
    // Stores the number and signals nrId only when it differs, by the INT rule.
    changeValue(nr_, value, nrId);
    return *this;
}

// On a change of the long name the titles follow through their setters.
NameObject& NameObject::setLongName(const std::string& value)
{
    // A copy is needed because value may refer to one of this entry's own texts, such as title1();
    // setTitle1 would overwrite that text before the second title is built.
    const std::string name = value;
    // Titles follow only on a change, so setting the current name again leaves separately edited
    // titles as they are. For example, "Ant" gives "Ant low" and "Ant high".
    if (changeValue(longName_, name, longNameId))
    {
        // longNameId has already been signalled when the title setters run, and each of them
        // signals only on its own change.
        setTitle1(name + " low");
        setTitle2(name + " high");
    }
    return *this;
}
