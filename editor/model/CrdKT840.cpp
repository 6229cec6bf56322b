/*
 * Gives CrdKT840 a value for each attribute of its list, each setter storing and signalling only
 * on a change through the notifier of the implementation object that the constructor makes and
 * attaches. The getters and setters all come from one macro expansion of the attribute list, so
 * adding an attribute there adds its field, id, accessors and definition together. initializePart
 * signals readiness, while load and save ignore their file name and answer 0.
 */
#include <model/CrdKT840.hpp>

#include <model/CrdKT840Impl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

CrdKT840::CrdKT840()
{
    // impl_ is always empty here, so the implementation object is always made before it is
    // attached.
    if (!impl_)
        impl_ = std::make_unique<CrdKT840Impl>();
    // Links the implementation object to this part before any setter can signal through it.
    impl_->attachPart(*this);
}

CrdKT840::~CrdKT840() = default;

IStandardNotifier& CrdKT840::notifier()
{
    // The implementation object serves as the notifier; it exists from construction on.
    return *impl_;
}

CrdKT840& CrdKT840::initializePart()
{
    // Signals only readyId; no value changes.
    notifier().notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

// A NaN never equals the stored value, so it always counts as a change.
template <class V> CrdKT840& CrdKT840::change(V& field, V value, INotificationId id)
{
    // Compared with ==, so setting the same value twice signals once; only a real change stores
    // and signals the attribute's id.
    if (!(field == value))
    {
        field = value;
        notifier().notifyObservers(id);
    }
    return *this;
}

// Each kind expands to a getter returning the stored field and a setter that goes through change()
// with the attribute's id.
#define CRDKT840_DEFINE_INT(name, Name)                                                            \
    int32_t CrdKT840::name() const                                                                 \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    CrdKT840& CrdKT840::set##Name(int32_t value)                                                   \
    {                                                                                              \
        return change(name##_, value, name##Id);                                                   \
    }
#define CRDKT840_DEFINE_FLAG(name, Name)                                                           \
    int32_t CrdKT840::is##Name() const                                                             \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    CrdKT840& CrdKT840::enable##Name(int32_t value)                                                \
    {                                                                                              \
        return change(name##_, value, name##Id);                                                   \
    }
#define CRDKT840_DEFINE_FLOAT(name, Name)                                                          \
    float CrdKT840::name() const                                                                   \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    CrdKT840& CrdKT840::set##Name(float value)                                                     \
    {                                                                                              \
        return change(name##_, value, name##Id);                                                   \
    }
#define CRDKT840_DEFINE(kind, name, Name) CRDKT840_DEFINE_##kind(name, Name)
// One pair of definitions per attribute, in list order.
CRDKT840_ATTRIBUTES(CRDKT840_DEFINE)
#undef CRDKT840_DEFINE
#undef CRDKT840_DEFINE_INT
#undef CRDKT840_DEFINE_FLAG
#undef CRDKT840_DEFINE_FLOAT

int CrdKT840::load(const std::string&)
{
    // No file is opened; every value keeps what it held.
    return 0;
}

int CrdKT840::save(const std::string&)
{
    return 0;
}
