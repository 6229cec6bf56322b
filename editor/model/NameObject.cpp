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

#define NAMEOBJECT_GETTERS_TEXT(name, Name)                                                        \
    const std::string& NameObject::name() const                                                    \
    {                                                                                              \
        return name##_;                                                                            \
    }
#define NAMEOBJECT_GETTERS_INT(name, Name, ...)                                                    \
    int32_t NameObject::name() const                                                               \
    {                                                                                              \
        return name##_;                                                                            \
    }
NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_GETTERS_TEXT, NAMEOBJECT_GETTERS_INT, NAMEOBJECT_GETTERS_TEXT,
                      NAMEOBJECT_GETTERS_INT)
#undef NAMEOBJECT_GETTERS_TEXT
#undef NAMEOBJECT_GETTERS_INT

#define NAMEOBJECT_ON_CHANGE(name, Name)                                                           \
    NameObject& NameObject::set##Name(decltype(name##_) const& value)                              \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
#define NAMEOBJECT_SKIP(...)
NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_ON_CHANGE, NAMEOBJECT_SKIP, NAMEOBJECT_SKIP, NAMEOBJECT_SKIP)
#undef NAMEOBJECT_ON_CHANGE

NameObject& NameObject::setNr(int32_t value)
{
    changeValue(nr_, value, nrId);
    return *this;
}

// On a change of the long name the titles follow through their setters.
NameObject& NameObject::setLongName(const std::string& value)
{
    const std::string name = value;
    if (changeValue(longName_, name, longNameId))
    {
        setTitle1(name + " low");
        setTitle2(name + " high");
    }
    return *this;
}

// Mask setters do not compare: store, set the text, always signal.
#define NAMEOBJECT_MASK(name, Name, TextName)                                                      \
    NameObject& NameObject::set##Name(int32_t value)                                               \
    {                                                                                              \
        name##_ = value;                                                                           \
        set##TextName(IStringConv::hexText(value));                                                \
        notifyObservers(name##Id);                                                                 \
        return *this;                                                                              \
    }
NAMEOBJECT_ATTRIBUTES(NAMEOBJECT_SKIP, NAMEOBJECT_SKIP, NAMEOBJECT_SKIP, NAMEOBJECT_MASK)
#undef NAMEOBJECT_MASK
#undef NAMEOBJECT_SKIP
